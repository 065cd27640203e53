/*
 * Turns a code and text pair from a boring file into the wording shown in the log. The four public
 * functions differ only in the table they pass to Decode, which prefers the text and falls back to
 * the code.
 */
#include "boring/BoringLogCodes.h"

#include <array>
#include <utility>

#include "ff/Missing.h"
#include "ff/Text.h"

namespace logcodes {

namespace {

using Table = std::array<std::pair<std::string_view, std::string_view>, 6>;

std::string Decode(const Table& table, std::string_view code, std::string_view text) {
  text = ff::Trim(text);
  // A text such as "密な" does not parse as a number and is returned trimmed; "3" does parse, so the
  // code decides instead.
  if (!text.empty() && ff::IsMissing(ff::ParseDouble(text))) return std::string(text);
  code = ff::Trim(code);
  // "03" and "3.0" are the code 3.
  const int number = ff::ParseInt(code, ff::kMissingInt);
  const double value = ff::ParseDouble(code);
  // A code such as 3.5 has no whole value and gives an empty result; it is not cut down to 3.
  if (ff::IsMissing(number) && (ff::IsMissing(value) || value != static_cast<int>(value))) return {};
  const int n = ff::IsMissing(number) ? static_cast<int>(value) : number;
  for (const auto& [key, meaning] : table) {
    // Pairs with an empty key just fill the fixed six places of a table and are skipped.
    if (!key.empty() && ff::ParseInt(key, -1) == n) return std::string(meaning);
  }
  return {};
}

constexpr Table kDensity = {{{"1", "非常に緩い"}, {"2", "緩い"}, {"3", "中ぐらい"}, {"4", "密な"}, {"5", "非常に密な"},
                             {"9", "その他"}}};
constexpr Table kConsistency = {{{"1", "軟らかい"}, {"2", "中位"}, {"3", "硬い"}, {"4", "非常に硬い"},
                                 {"5", "固結した"}, {"9", "その他"}}};
constexpr Table kWaterState = {{{"1", "作業開始時"}, {"2", "作業中"}, {"3", "作業終了時"}, {"4", "掘削完了後"},
                                {"9", "その他/不明"}, {"", ""}}};
constexpr Table kWaterKind = {{{"12", "清水位、不圧"}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}}};

}  // namespace

std::string DensityText(std::string_view code, std::string_view text) { return Decode(kDensity, code, text); }
std::string ConsistencyText(std::string_view code, std::string_view text) { return Decode(kConsistency, code, text); }
std::string WaterStateText(std::string_view code, std::string_view text) { return Decode(kWaterState, code, text); }
std::string WaterKindText(std::string_view code, std::string_view text) { return Decode(kWaterKind, code, text); }

}  // namespace logcodes

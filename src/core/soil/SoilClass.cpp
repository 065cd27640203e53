/*
 * Works out the soil type of a layer from its name and its symbol. ClassifySoil asks the name
 * table first, then SymbolSoilType, then KeywordSoilType, and returns the type together with the
 * source that gave it. The last two are fixed rules that return an empty string when nothing fits,
 * and ClassifySoil accepts their answer only if the type table has that type. KeywordSoilType
 * evens out the spelling with FoldSoilName before it searches.
 */
#include "soil/SoilClass.h"

#include <algorithm>
#include <initializer_list>

#include "boring/BoringTable.h"
#include "ff/Text.h"
#include "soil/SoilSetting.h"

namespace {

// The search resumes after the inserted text, so a replacement is not searched again. `from` must
// not be empty, or the loop would never end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// The first of two symbols written together.
std::string_view FirstSymbol(std::string_view s) {
  s = ff::Trim(s);
  // Opening brackets of the classification's group notation ({G}, (S)) say nothing themselves.
  while (!s.empty() && (s.front() == '{' || s.front() == '(' || s.front() == '[')) s.remove_prefix(1);
  // A separator, a closing bracket or a byte of a non-ASCII character ends the symbol: "(S)M"
  // gives S, "GF_S" gives GF. The result is a view into the caller's text.
  std::size_t end = 0;
  while (end < s.size()) {
    const char c = s[end];
    if (c == '/' || c == '_' || c == ',' || c == ' ' || c == '}' || c == ')' || c == ']' ||
        static_cast<unsigned char>(c) >= 0x80) {
      break;
    }
    ++end;
  }
  return s.substr(0, end);
}

}  // namespace

std::string FoldSoilName(std::string_view soilName) {
  std::string folded = boringtable::FoldForSearch(soilName);
  std::string out;
  out.reserve(folded.size());
  for (const char c : folded) {
    // Spaces go before the replacements below, so a spelling split by a space is still matched.
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  }
  ReplaceAll(out, "、", ",");
  ReplaceAll(out, "，", ",");
  ReplaceAll(out, "､", ",");
  ReplaceAll(out, "混り", "混じり");
  ReplaceAll(out, "交り", "交じり");
  return out;
}

std::string SymbolSoilType(std::string_view symbol) {
  std::string code(FirstSymbol(symbol));
  if (code.empty() || !(IsUpper(code[0]) || IsLower(code[0]))) return {};
  // A capital followed by lower-case letters: a rock's symbol, but for the few soils written that way.
  if (code.size() >= 2 && IsUpper(code[0]) && IsLower(code[1])) {
    // The whole lower-case run is compared: "Pt1" is 有機質土, but "Ptx" counts as rock.
    std::size_t n = 1;
    while (n < code.size() && IsLower(code[n])) ++n;
    const std::string_view word = std::string_view(code).substr(0, n);
    if (word == "Pt" || word == "Mk") return "有機質土";
    if (word == "Fm" || word == "Wa") return "盛土";
    if (word == "Tl") return {};
    return "岩";
  }
  // Lower-case letters alone are the soil symbol written small; lower case before capitals ("vwI") is no soil
  // symbol.
  if (IsLower(code[0])) {
    if (std::any_of(code.begin(), code.end(), IsUpper)) return {};
    // Small letters then follow the rules for capitals: "sm" becomes SM and ends as 砂質土.
    for (char& c : code) c = static_cast<char>(IsLower(c) ? c - 'a' + 'A' : c);
  }
  const auto starts = [&code](std::string_view prefix) { return std::string_view(code).substr(0, prefix.size()) == prefix; };
  // A pair counts unless another capital follows it: "FS1" matches FS, while "FSG" does not and
  // falls to the rule for F.
  const auto twoLetters = [&code](std::initializer_list<const char*> words) {
    for (const char* w : words) {
      const std::string_view word(w);
      if (std::string_view(code).substr(0, word.size()) == word && (code.size() == word.size() || !IsUpper(code[word.size()]))) {
        return true;
      }
    }
    return false;
  };
  // The pairs must be tested before the single letters, which would make FS 盛土, MS 粘性土 and SR 砂質土.
  if (twoLetters({"FS", "MS", "CS"})) return "砂質土";
  if (twoLetters({"WR", "MR", "HR", "SR"})) return "岩";
  if (starts("PT") || starts("O")) return "有機質土";
  if (starts("V")) return "火山灰質土";
  if (code == "B") return "礫質土";  // B alone is boulders (玉石); B with more letters (BS) is fill
  if (starts("B") || starts("F")) return "盛土";
  if (starts("G")) return "礫質土";
  if (starts("S")) return "砂質土";
  if (starts("M") || starts("C")) return "粘性土";
  if (starts("R") || starts("W")) return "岩";
  return {};
}

std::string KeywordSoilType(std::string_view soilName) {
  const std::string name = FoldSoilName(soilName);
  const auto has = [&name](std::initializer_list<const char*> words) {
    for (const char* w : words) {
      if (name.find(w) != std::string::npos) return true;
    }
    return false;
  };
  // From here to the volcanic words, a match anywhere in the name wins over the principal soil at
  // its end, and an earlier group wins over a later one.
  if (has({"盛土", "埋土", "客土"})) return "盛土";
  if (has({"表土"})) return "表土";
  if (has({"腐植", "泥炭", "有機", "ピート"})) return "有機質土";
  if (has({"火山灰", "ローム", "軽石", "スコリア", "シラス", "しらす"})) return "火山灰質土";
  const struct {
    const char* word;
    const char* type;
  } principal[] = {{"岩", "岩"},         {"礫", "礫質土"},   {"砂利", "礫質土"}, {"玉石", "礫質土"},
                   {"砂", "砂質土"},     {"粘土", "粘性土"}, {"シルト", "粘性土"}, {"粘性", "粘性土"}};
  std::string type;
  std::size_t lastEnd = 0;
  for (const auto& p : principal) {
    // The word that ends last decides, since a soil name puts its principal soil at the end:
    // 砂混じり粘土 is 粘性土, 砂礫 is 礫質土. Comparing ends also lets 砂利 win over the 砂 inside it.
    const std::size_t at = name.rfind(p.word);
    if (at == std::string::npos) continue;
    const std::size_t end = at + std::string_view(p.word).size();
    if (end > lastEnd) {
      lastEnd = end;
      type = p.type;
    }
  }
  return type;
}

SoilClass ClassifySoil(const CSoilSetting& soils, std::string_view soilName, std::string_view symbol) {
  // A row's type is taken as it stands, without a look in the type table; a row with an empty type
  // leaves the decision to the symbol.
  if (const CSoilName* row = soils.names.Lookup(soilName); row && !row->typeName.empty()) {
    return {row->typeName, SoilTypeFound::Table};
  }
  // A symbol whose type is not in the type table does not end the search; the keywords still get
  // their turn.
  if (std::string type = SymbolSoilType(symbol); !type.empty() && soils.types.FindType(type)) {
    return {std::move(type), SoilTypeFound::Symbol};
  }
  if (std::string type = KeywordSoilType(soilName); !type.empty() && soils.types.FindType(type)) {
    return {std::move(type), SoilTypeFound::Keyword};
  }
  return {};
}

const char* SoilTypeFoundText(SoilTypeFound found) {
  switch (found) {
    case SoilTypeFound::Table: return "対応表";
    case SoilTypeFound::Symbol: return "土質記号";
    case SoilTypeFound::Keyword: return "キーワード";
    case SoilTypeFound::Unknown: break;
  }
  return "不明";
}

// A new enumerator needs a case here and in SoilTypeFoundText, or both report it as unknown.
const char* SoilTypeFoundCode(SoilTypeFound found) {
  switch (found) {
    case SoilTypeFound::Table: return "table";
    case SoilTypeFound::Symbol: return "symbol";
    case SoilTypeFound::Keyword: return "keyword";
    case SoilTypeFound::Unknown: break;
  }
  return "unknown";
}

/*
 * Turns the map of ground choices into a byte string and back. The reader is strict: it succeeds
 * only when the count, the entries and the end of the payload agree. It carries one offset through
 * the string, which moves past each value as it is read.
 */
#include "project/GroundChoices.h"

namespace project {

namespace {

void PutInt32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // Lowest byte first whatever the machine's byte order: 258 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFFu);
}

bool GetInt32(const std::string& in, std::size_t& at, std::int32_t& v) {
  if (in.size() - at < 4 || at > in.size()) return false;
  std::uint32_t u = 0;
  // The step through unsigned char matters because a plain char of 0x80 or more may be negative
  // and would sign-extend over the higher bytes.
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)])) << (8 * i);
  at += 4;
  v = static_cast<std::int32_t>(u);
  return true;
}

}  // namespace

std::string GroundChoicesPayload(const std::map<std::string, bool>& choices) {
  std::string out;
  PutInt32(out, static_cast<std::int32_t>(choices.size()));
  for (const auto& [path, use] : choices) {
    out += use ? '\x01' : '\0';
    PutInt32(out, static_cast<std::int32_t>(path.size()));
    out += path;
  }
  return out;
}

bool ReadGroundChoicesPayload(const std::string& payload, std::map<std::string, bool>& choices) {
  // Entries read before a fault stay in choices when the result is false.
  choices.clear();
  std::size_t at = 0;
  std::int32_t n = 0;
  if (!GetInt32(payload, at, n) || n < 0) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    if (at >= payload.size()) return false;
    const auto use = static_cast<unsigned char>(payload[at++]);
    std::int32_t length = 0;
    if (use > 1 || !GetInt32(payload, at, length) || length < 0 ||
        static_cast<std::size_t>(length) > payload.size() - at) {
      return false;
    }
    choices[payload.substr(at, static_cast<std::size_t>(length))] = use == 1;
    at += static_cast<std::size_t>(length);
  }
  return at == payload.size();
}

}  // namespace project

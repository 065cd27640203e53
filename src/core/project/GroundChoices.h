// The user's choices of which borings' collars the ground surface takes (CPrmJobsite::groundUse), kept in the
// project file's trailing block (CCrossAry::StoreTrailing), which readers of the file's version skip:
//   chunk tag 4, payload: int32 n, then n times (byte 0 leave out / 1 take, int32 length, the boring file's path in
//   UTF-8 of that length), integers little-endian, in the order of the paths.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace project {

/// The tag of the chunk.
inline constexpr std::int32_t kGroundChoicesChunk = 4;

/// The chunk's payload of the choices.
std::string GroundChoicesPayload(const std::map<std::string, bool>& choices);

/// The choices of a payload; false when it is cut short, has bytes left over, or holds a use other than 0 or 1.
bool ReadGroundChoicesPayload(const std::string& payload, std::map<std::string, bool>& choices);

}  // namespace project

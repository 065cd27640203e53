// Marker tile and marker information JSON of the KuniJiban service.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/KjMarkerJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  online::KjMarkerTile tile;
  online::ParseMarkerJson(text, 28817, tile);
  online::ParseMarkerInfo(text);
  return 0;
}

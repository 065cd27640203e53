// One boring position published by the online boring service (a marker of a marker tile).
#pragma once

#include <cstdint>
#include <map>

struct KjMarker {
  std::int32_t id = 0;       ///< the service's boring identifier (the serial number of its XML file)
  double latitude = 0;       ///< degrees
  double longitude = 0;      ///< degrees
  std::int32_t clientClass = 0;  ///< the service's client class
  bool approved = true;      ///< false when the service marks the boring not approved
};

using KjMarkerMap = std::map<std::int32_t, KjMarker>;

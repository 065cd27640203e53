// Fuzzes the soil table readers: the two system files and the user's pair file.
#include <cstdint>

#include "FuzzFile.h"
#include "soil/SoilSetting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = dvfuzz::WriteScratch(data, size, ".csv");
  CSoilSetting s;
  s.names.ReadSystemFile(path);
  s.types.ReadSystemFile(path);
  CSoilNameAry pairs;
  pairs.ImportPairs(path);
  // Lookups over whatever was read.
  for (const auto& row : s.names.rows) {
    (void)s.SoilLabelOf(row.soilName, 5.0);
    (void)s.ColorOf(row.soilName, s.ClassIndexOf(row.soilName, 12.0));
  }
  return 0;
}

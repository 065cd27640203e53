// Fuzzes the readers of the program's own binary files: project files, boring lists and the settings file.
// The first byte picks the reader; every malformed input must end in a clean failure.
#include <cstdint>

#include "FuzzFile.h"
#include "app/AppSetting.h"
#include "project/ManagerDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string path = dvfuzz::WriteScratch(data + 1, size - 1, ".bin");
  switch (data[0] % 3) {
    case 0: {
      CManagerDoc doc;
      std::int32_t version = 0;
      std::string error;
      CManagerDoc::ReadFileAsIs(path, doc, version, error);
      break;
    }
    case 1: {
      CBoringFile list;
      list.ReadFile(path);
      break;
    }
    default: {
      CAppSetting settings;
      settings.Read(path, "/tmp/dvfuzz-no-such-key");
      break;
    }
  }
  return 0;
}

// The transfer path as the program and "dvbtool export" run it: a project file is opened (with every check the
// program makes), then exported into an emptied folder. Every malformed project must end in a clean refusal or a
// clean export, never in an uncaught error.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzFile.h"
#include "app/ManagerApp.h"
#include "ff/win/MessageBox.h"

namespace {

namespace fs = std::filesystem;

class QuietSink : public ff::win::IMessageSink {
 public:
  ff::win::MessageAnswer Show(const std::string&, const std::string&, ff::win::MessageKind,
                              ff::win::MessageButtons buttons) override {
    return buttons == ff::win::MessageButtons::Ok || buttons == ff::win::MessageButtons::OkCancel
               ? ff::win::MessageAnswer::Ok
               : ff::win::MessageAnswer::Yes;
  }
};

const fs::path& Home() {
  static const fs::path home = [] {
    const fs::path h = fs::temp_directory_path() / ("dvfuzz-transfer." + std::to_string(::getpid()));
    fs::create_directories(h / "dem");
    return h;
  }();
  return home;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietSink sink;
  ff::win::SetMessageSink(&sink);
  const std::string path = dvfuzz::WriteScratch(data, size, ".dvd");
  CManagerApp app(Home());
  app.secretKeyFile = Home() / "no-such-key";
  if (!app.OpenProject(path)) return 0;
  // The elevation folder named in the file would make the fuzzer walk the machine's folders: an empty one stands in.
  app.doc.dem.folder = (Home() / "dem").string();
  const fs::path out = Home() / "DvData";
  if (!PrepareFolder(out) || !PrepareFolder(out / "GMLs")) return 0;
  app.exporter.ExportAll(out, app.doc, app.mainList, app.soils, app.DemEnv());
  return 0;
}

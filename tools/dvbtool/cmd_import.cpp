// dvbtool import FOLDER: the import of a boring data folder, as the program's import command runs it, without
// windows. Questions are answered yes; the error file is printed instead of opened. Exit status 1, without the
// success line, when the boring list or the settings cannot be written.
#include <iostream>

#include "Commands.h"
#include "TerminalProgress.h"
#include "app/ManagerApp.h"
#include "boring/BoringImport.h"

namespace dvbtool {

int RunImport(const Context& ctx, const Args& args) {
  if (args.size() != 1) return Fail("import: usage: dvbtool import FOLDER");
  std::error_code ec;
  if (!std::filesystem::is_directory(args[0], ec)) return Fail("import: no such folder: " + args[0]);
  // The list keeps the full path of every XML file, so that it works from any current folder.
  const std::string folder = std::filesystem::absolute(args[0]).lexically_normal().string();

  CManagerApp app(ProgramFolder(ctx));
  // The import rewrites the settings: not while the window program has them, which would write its own over them
  // when it ends.
  if (!app.AcquireHomeLock()) return Fail(HomeInUse(ctx));
  app.secretKeyFile = SecretKeyFile(ctx);
  app.LoadSettings();
  int failCount = 0;
  CManagerApp::ImportResult result;
  {
    TerminalProgress progress;
    result = app.ImportCommand(folder, &progress, failCount);
  }
  if (result != CManagerApp::ImportResult::Imported) return Fail("import: nothing imported");
  if (!app.lastImportSaved) return Fail("import: cannot write " + CBoringFile::ListFilePath(folder).string());
  // The imported folder becomes the default boring data folder, as after the program's own import.
  if (!app.SaveSettings()) return Fail("import: cannot write the settings file " + app.SettingsPath().string());

  int borings = 0, groups = 0;
  for (int g = 0; g < static_cast<int>(app.mainList.GroupCount()); ++g) {
    const CBoringGroup* group = app.mainList.GetGroup(g);
    if (group->name == kProjectGroupName || group->name == kAddedGroupName) continue;
    ++groups;
    borings += static_cast<int>(group->size());
  }
  std::cout << "imported " << borings << " borings in " << groups << " groups into "
            << CBoringFile::ListFilePath(folder).string() << '\n';
  if (failCount > 0) std::cout << failCount << " files could not be read as borings\n";
  if (!app.lastImportErrors.empty()) {
    std::cout << "dropped (also in " << CBoringImport::ErrorFilePath(folder).string() << "):\n";
    for (const auto& line : app.lastImportErrors) std::cout << "  " << line << '\n';
  }
  return 0;
}

}  // namespace dvbtool

// dvbtool subcommands. Each lives in its own file; main.cpp holds the table.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dvbtool {

struct Context {
  std::filesystem::path home;  ///< --home DIR, or empty for the program folder
};

using Args = std::vector<std::string>;

int RunBoring(const Context& ctx, const Args& args);
int RunImport(const Context& ctx, const Args& args);
int RunShow(const Context& ctx, const Args& args);
int RunExport(const Context& ctx, const Args& args);
int RunMesh(const Context& ctx, const Args& args);
int RunCover(const Context& ctx, const Args& args);
int RunXy(const Context& ctx, const Args& args);
int RunLog(const Context& ctx, const Args& args);
int RunKunijiban(const Context& ctx, const Args& args);
int RunProject(const Context& ctx, const Args& args);
int RunGpkg(const Context& ctx, const Args& args);
int RunSectionDxf(const Context& ctx, const Args& args);
int RunSections(const Context& ctx, const Args& args);
int RunCatalog(const Context& ctx, const Args& args);

/// The program folder: --home DIR, else $DVBORING_HOME, else the folder of the executable; a fresh one gets the
/// shipped files (soil tables) exactly as the window gives them.
std::filesystem::path ProgramFolder(const Context& ctx);
/// The per-user key of protected passwords ($DVBORING_SECRET_KEY overrides it, for tests).
std::filesystem::path SecretKeyFile(const Context& ctx);

/// Prints "dvbtool: message" to standard error and returns 1.
int Fail(const std::string& message);
/// The message of a command that writes the program folder's files while another program holds its lock.
std::string HomeInUse(const Context& ctx);

}  // namespace dvbtool

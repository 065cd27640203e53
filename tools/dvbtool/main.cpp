// dvbtool: the command-line front end of the boring data tools, one subcommand per capability.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "Commands.h"
#include "app/ProgramFolder.h"
#include "ff/File.h"
#include "ff/win/MessageBox.h"
#include "ff/win/Secret.h"

namespace dvbtool {

namespace {

// Starts the tool, picks the subcommand and gives the subcommands their common services: the
// program folder, the secret key file and error reporting. main installs the signal handling and
// the message sink first, then reads the options before the command name into a Context, and
// passes that and the remaining arguments to the matching entry of kCommands. The entry's return
// value becomes the exit status. The folder is worked out again from the Context on each request
// rather than stored.
std::filesystem::path FolderOf(const Context& ctx) {
  if (!ctx.home.empty()) return ctx.home;
  // A variable that is set but empty counts as unset, and so does an empty --home above.
  if (const char* env = std::getenv("DVBORING_HOME"); env && *env) return env;
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The executable's own folder is the default; where /proc gives no link, the current folder
  // stands in.
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

// Seeding runs on each call. A failure is only a warning, and the folder is returned all the same,
// so a command can go on with what is there.
std::filesystem::path ProgramFolder(const Context& ctx) {
  const std::filesystem::path folder = FolderOf(ctx);
  // The same files the window gives a fresh program folder, so that a command line reads the same soil tables.
  if (!SeedProgramFolder(folder)) {
    std::cerr << "dvbtool: the shipped soil tables could not be copied into " << folder.string() << '\n';
  }
  return folder;
}

// The context is ignored: --home does not move the key file, only the environment variable does.
std::filesystem::path SecretKeyFile(const Context&) {
  if (const char* env = std::getenv("DVBORING_SECRET_KEY"); env && *env) return env;
  return ff::win::DefaultSecretKeyFile();
}

// Returns 1 so that a caller can report and leave in one statement, "return Fail(...)". Usage
// returns 2 instead, which tells a wrong call of the tool from a failed command.
int Fail(const std::string& message) {
  std::cerr << "dvbtool: " << message << '\n';
  return 1;
}

std::string HomeInUse(const Context& ctx) {
  return "the program folder " + ProgramFolder(ctx).string() +
         " is in use by a running dvboring (すでに起動しています); close it and try again";
}

namespace {

// Messages of the program's operations: shown on standard error; questions are answered yes.
class TerminalSink : public ff::win::IMessageSink {
 public:
  // Nobody is asked, so a question's text is not even printed. The answer has to fit the buttons
  // offered: OkCancel gets Ok, and sets other than Ok and OkCancel get Yes.
  ff::win::MessageAnswer Show(const std::string& text, const std::string&, ff::win::MessageKind kind,
                              ff::win::MessageButtons buttons) override {
    if (kind != ff::win::MessageKind::Question) std::cerr << "dvbtool: " << text << '\n';
    return buttons == ff::win::MessageButtons::Ok || buttons == ff::win::MessageButtons::OkCancel
               ? ff::win::MessageAnswer::Ok
               : ff::win::MessageAnswer::Yes;
  }
};

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Context&, const Args&);
};

int RunVersion(const Context&, const Args&) {
  // DV_VERSION must be a string literal, since it is joined to its neighbours at compile time.
  std::cout << "dvbtool " DV_VERSION "\n";
  return 0;
}

// The order here is the order of the help text. Usage indents just the first line of each entry,
// so further lines carry their own spaces.
const Command kCommands[] = {
    {"boring", "boring FILE [--header]   read a boring exchange XML file and print it as JSON", RunBoring},
    {"catalog", "catalog publish FOLDER [--batch N] | find WEST NORTH EAST SOUTH [--json] [--year-from Y]\n"
                "                           [--year-to Y] [--name TEXT] | status | init | set local [FILE] |\n"
                "                           set server HOST PORT DATABASE USER [--tls MODE] (password on stdin)\n"
                "                           the team's boring catalogue",
     RunCatalog},
    {"cover", "cover WEST NORTH EAST SOUTH  grid squares covering an area, one packed number per line", RunCover},
    {"export", "export PROJECT.dvd [--out FOLDER]  write the transfer files of a project", RunExport},
    {"gpkg", "gpkg PROJECT.dvd OUT.gpkg [--all]\n"
             "                           write the site as a GeoPackage (borings of the area, or --all of the list)",
     RunGpkg},
    {"import", "import FOLDER            import a boring data folder into its boring.mbo", RunImport},
    {"log", "log FILE [--sheet]       read the boring log (layers, penetration tests, ground water) of a\n"
            "                           boring exchange XML file and print it as JSON; --sheet: the log\n"
            "                           sheet's columns and test texts as drawn",
     RunLog},
    {"mesh", "mesh                     \"longitude latitude\" lines to packed grid square numbers", RunMesh},
    {"project", "project DESCRIPTION OUT.dvd [--borings FOLDER]\n"
                "                           write a project file from a text description (site, area, sections)",
     RunProject},
    {"section-dxf", "section-dxf PROJECT.dvd SECTION OUT.dxf [--exaggeration N] [--scale S]\n"
                    "                           write one section as a DXF drawing laid out for printing at 1:S",
     RunSectionDxf},
    {"sections", "sections check PROJECT.dvd [--tolerance M] [--json]\n"
                 "                           where sections cross: each border's elevation on both, the difference\n"
                 "  sections draft PROJECT.dvd SECTION BORDER (--types T1,T2 | --top-types T1,T2 |\n"
                 "                 --n N [--held K] [--metres M]) [--nearby D] [--json] [--save]\n"
                 "                           a border's line on a section drafted from the logs",
     RunSections},
    {"show", "show FILE                print a project (.dvd), boring.mbo or setting file as JSON", RunShow},
    {"version", "version                  print the version", RunVersion},
    {"xy", "xy ZONE                  \"longitude latitude\" lines to plane rectangular \"x y\"", RunXy},
    {"kunijiban", "kunijiban WEST NORTH EAST SOUTH FOLDER [--pause MS] [--timeout SECONDS]\n"
                  "                           download the KuniJiban boring XML files of an area into FOLDER",
     RunKunijiban},
};

int Usage() {
  std::cerr << "usage: dvbtool [--home DIR] COMMAND [ARGS]\n\ncommands:\n";
  for (const auto& c : kCommands) std::cerr << "  " << c.usage << '\n';
  return 2;
}

}  // namespace
}  // namespace dvbtool

int main(int argc, char** argv) {
  using namespace dvbtool;
  // A SIGTERM or SIGINT (Ctrl+C) during a save removes its temporary file before the tool ends.
  ff::RemoveTemporariesOnEndSignals();
  // The sink is registered by address and must outlive the command; as a local of main it does.
  TerminalSink sink;
  ff::win::SetMessageSink(&sink);
  Context ctx;
  int i = 1;
  // Options count only before the command name; later ones belong to the command. For "--home D
  // show f.dvd", i moves from 1 to 3, the name is "show" and args holds "f.dvd".
  while (i < argc && std::strncmp(argv[i], "--", 2) == 0) {
    // A --home without a value falls through to the usage error. If it is given twice, the last
    // one wins.
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      ctx.home = argv[i + 1];
      i += 2;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      Usage();
      return 0;
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();
  const std::string name = argv[i];
  Args args(argv + i + 1, argv + argc);
  for (const auto& c : kCommands) {
    if (name == c.name) return c.run(ctx, args);
  }
  std::cerr << "dvbtool: unknown command '" << name << "'\n";
  return Usage();
}

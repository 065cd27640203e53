// dvbtool: the command-line front end of the boring data tools, one subcommand per capability.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "Commands.h"

namespace dvbtool {

int Fail(const std::string& message) {
  std::cerr << "dvbtool: " << message << '\n';
  return 1;
}

namespace {

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const Context&, const Args&);
};

int RunVersion(const Context&, const Args&) {
  std::cout << "dvbtool " DV_VERSION "\n";
  return 0;
}

const Command kCommands[] = {
    {"boring", "boring FILE [--header]   read a boring exchange XML file and print it as JSON", RunBoring},
    {"version", "version                  print the version", RunVersion},
    {"xy", "xy ZONE                  \"longitude latitude\" lines to plane rectangular \"x y\"", RunXy},
    {"kunijiban", "kunijiban WEST NORTH EAST SOUTH FOLDER [--pause MS]\n"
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
  Context ctx;
  int i = 1;
  while (i < argc && std::strncmp(argv[i], "--", 2) == 0) {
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

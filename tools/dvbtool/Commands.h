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
int RunXy(const Context& ctx, const Args& args);
int RunKunijiban(const Context& ctx, const Args& args);

/// Prints "dvbtool: message" to standard error and returns 1.
int Fail(const std::string& message);

}  // namespace dvbtool

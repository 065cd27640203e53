// The user's choices of which borings' collars the ground surface takes (CPrmJobsite::groundUse), kept in a small
// text file beside the project file: the project file's layout is fixed by its version, which other copies of the
// program read, so the choices live next to it ("<project>.ground", UTF-8, one boring a line: "0" to leave it out or
// "1" to take it, a tab, the path of its file).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace project {

/// The file of the choices of the project at projectPath.
std::filesystem::path GroundChoicesPath(const std::filesystem::path& projectPath);

/// The choices read from beside the project; none when there is no such file. Lines that are not a choice are
/// skipped; false (with the reason) only when the file exists and cannot be read.
bool ReadGroundChoices(const std::filesystem::path& projectPath, std::map<std::string, bool>& choices,
                       std::string& why);

/// Writes the choices beside the project (atomically); without choices an earlier file is removed. False with the
/// reason when that fails.
bool WriteGroundChoices(const std::filesystem::path& projectPath, const std::map<std::string, bool>& choices,
                        std::string& why);

}  // namespace project

#include "project/GroundChoices.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "ff/File.h"

namespace project {

std::filesystem::path GroundChoicesPath(const std::filesystem::path& projectPath) {
  std::filesystem::path p = projectPath;
  p.replace_extension(".ground");
  return p;
}

bool ReadGroundChoices(const std::filesystem::path& projectPath, std::map<std::string, bool>& choices,
                       std::string& why) {
  choices.clear();
  const std::filesystem::path file = GroundChoicesPath(projectPath);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = file.string() + " を読み込めません。";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != '\t') continue;
    choices[line.substr(2)] = line[0] == '1';
  }
  if (in.bad()) {
    why = file.string() + " を読み込めません。";
    return false;
  }
  return true;
}

bool WriteGroundChoices(const std::filesystem::path& projectPath, const std::map<std::string, bool>& choices,
                        std::string& why) {
  const std::filesystem::path file = GroundChoicesPath(projectPath);
  if (choices.empty()) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec) why = file.string() + " を削除できません（" + ec.message() + "）。";
    return !ec;
  }
  ff::AtomicFile out(file);
  bool ok = out.stream() != nullptr;
  for (const auto& [path, use] : choices) {
    if (!ok) break;
    // A path with a line break cannot be kept in a line: such a choice is left out rather than split.
    if (path.find_first_of("\r\n") != std::string::npos) continue;
    const std::string line = std::string(use ? "1" : "0") + "\t" + path + "\n";
    ok = std::fwrite(line.data(), 1, line.size(), out.stream()) == line.size();
  }
  if (ok) ok = out.Commit();
  if (!ok) why = file.string() + " に書き込めません。";
  return ok;
}

}  // namespace project

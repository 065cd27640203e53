// A stand-in for the elevation downloader, for tests and the demo. Installed as "GridPuller" in the folder
// "GridPuller" of the program folder, it reads "request.xml" beside itself and, instead of downloading, copies the
// GSI elevation files of the listed secondary squares and mesh size from a local mirror folder into the download
// folder. The mirror is the first line of "mirror.txt" beside the program, or $DV_GRIDPULLER_MIRROR. It writes
// "result.txt" beside itself: "OK", or "NG" and the reason.
//
// A download that never ends, for the tests of a cancelled wait: with "hang.txt" beside it, it writes "waiting.txt"
// and waits until it is signalled; SIGTERM makes it write "terminated.txt" and end without a result. When
// "hang.txt" reads "ignore-term", it ignores SIGTERM as well (only a kill ends it).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "boring/XmlValueTable.h"
#include "ff/File.h"
#include "ff/Text.h"

namespace fs = std::filesystem;

namespace {

fs::path Self() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

int Finish(const fs::path& folder, const std::string& line) {
  ff::WriteFileAtomic(folder / "result.txt", ff::EncodeTextLines({line}, ff::TextEncoding::Cp932));
  return 0;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

volatile sig_atomic_t gTerminated = 0;
void OnTerm(int) { gTerminated = 1; }

void Hang(const fs::path& self) {
  const auto bytes = ff::ReadFileBytes(self / "hang.txt");
  if (!bytes) return;
  const bool ignoreTerm = ff::Trim(*bytes) == "ignore-term";
  signal(SIGTERM, ignoreTerm ? SIG_IGN : OnTerm);
  ff::WriteFileAtomic(self / "waiting.txt", "");
  while (!gTerminated) ::usleep(10 * 1000);
  ff::WriteFileAtomic(self / "terminated.txt", "");
  std::_Exit(0);
}

}  // namespace

int main() {
  const fs::path self = Self();
  Hang(self);
  CXmlValueTable request;
  request.AddSingleName("MeshSize");
  request.AddSingleName("DlFolder");
  request.AddListName("MeshCode");
  if (!request.ReadFile((self / "request.xml").string())) return Finish(self, "NG request.xml cannot be read");

  fs::path mirror;
  if (const auto bytes = ff::ReadFileBytes(self / "mirror.txt")) {
    const auto lines = ff::DecodeTextLines(*bytes);
    if (!lines.empty()) mirror = std::string(ff::Trim(lines.front()));
  }
  if (mirror.empty()) {
    if (const char* env = std::getenv("DV_GRIDPULLER_MIRROR")) mirror = env;
  }
  if (mirror.empty() || !fs::is_directory(mirror)) return Finish(self, "NG no mirror folder");

  const fs::path target = request.GetSingle("DlFolder");
  if (target.empty() || !fs::is_directory(target)) return Finish(self, "NG no download folder");
  const std::string dem = "-DEM" + std::string(ff::Trim(request.GetSingle("MeshSize")));
  int copied = 0;
  for (int i = 0; i < request.GetListCount("MeshCode"); ++i) {
    const std::string prefix = "FG-GML-" + Upper(std::string(ff::Trim(request.GetListItem("MeshCode", i)))) + "-";
    for (const auto& entry : fs::directory_iterator(mirror)) {
      const std::string name = entry.path().filename().string();
      const std::string upper = Upper(name);
      // "FG-GML-5339-46-DEM10B-..." or "FG-GML-5339-46-23-DEM5A-...": the square, then the mesh size.
      const auto at = upper.find(dem);
      if (upper.rfind(prefix, 0) != 0 || at == std::string::npos || !entry.is_regular_file()) continue;
      if (at + dem.size() < upper.size() && std::isdigit(static_cast<unsigned char>(upper[at + dem.size()]))) continue;
      std::error_code ec;
      fs::copy_file(entry.path(), target / name, fs::copy_options::overwrite_existing, ec);
      if (!ec) ++copied;
    }
  }
  return Finish(self, copied > 0 ? "OK" : "NG no elevation file for the requested squares");
}

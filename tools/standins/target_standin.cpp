// A stand-in for the target program, for tests and the demo. It writes its process id into "DvPid.txt" beside
// itself, logs what it is given into "target.log" beside itself, and stays running: it notes "run.txt" in the
// export folder, reloads when "demget_complate.txt" appears in the folder above the export folder (and removes
// it), and ends when "stop.txt" appears, on SIGTERM, or after an hour.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

volatile sig_atomic_t gStop = 0;
void OnTerm(int) { gStop = 1; }

fs::path Self() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

void Log(const fs::path& folder, const std::string& line) {
  std::ofstream(folder / "target.log", std::ios::app) << line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, OnTerm);
  const fs::path self = Self();
  std::ofstream(self / "DvPid.txt") << ::getpid() << "\r\n";
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " " : "") + "[" + argv[i] + "]";
  Log(self, "started " + args);

  fs::path exportFolder;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "-DvBoring") exportFolder = argv[i + 1];
  }
  if (exportFolder.empty()) {
    Log(self, "no export folder");
    return 2;
  }
  const fs::path signal = exportFolder.parent_path().parent_path() / "demget_complate.txt";
  bool sawRun = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::hours(1);
  while (!gStop && std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (!sawRun && fs::exists(exportFolder / "run.txt", ec)) {
      sawRun = true;
      Log(self, "run.txt");
    }
    if (fs::exists(signal, ec)) {
      std::ifstream in(signal);
      std::string pid;
      std::getline(in, pid);
      in.close();
      fs::remove(signal, ec);
      Log(self, "demget_complate.txt " + pid);
    }
    if (fs::exists(exportFolder / "stop.txt", ec)) {
      Log(self, "stop.txt");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Log(self, "ended");
  return 0;
}

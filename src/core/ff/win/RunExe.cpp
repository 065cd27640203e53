#include "ff/win/RunExe.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "ff/File.h"
#include "ff/win/MessageBox.h"
#include "ff/Missing.h"
#include "ff/Text.h"

extern char** environ;

namespace ff::win {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Spawns program with argv (program first) in its own folder. newSession detaches it from our session, so that it
// outlives this program and is not hit by signals sent to our process group; otherwise it leads a process group of
// its own, so that a cancel can end it together with whatever it started.
pid_t Spawn(const fs::path& program, const std::vector<std::string>& args, bool newSession, int& error) {
  std::vector<std::string> owned{program.string()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  const fs::path folder = program.parent_path();
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (newSession) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  } else {
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  error = rc;
  return rc == 0 ? pid : -1;
}

}  // namespace

CRunExe::~CRunExe() = default;

bool CRunExe::RunAndWait(const fs::path& program, int& exitCode) {
  exitCode = 0;
  lastWaitCancelled = false;
  const pid_t pid = Spawn(program, {}, false, lastStartError);
  if (pid < 0) return false;
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  std::optional<Clock::time_point> killAt;  // set by a cancel: when the program is killed if still there
  bool killed = false;
  int status = 0;
  int secondsTold = -1;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    const auto now = Clock::now();
    if (!killAt && cancelSource && cancelSource->CancelRequested()) {
      // The whole process group, the program and its children, is asked to end first, so that it can clean up.
      ::kill(-pid, SIGTERM);
      killAt = now + terminateGrace;
      lastWaitCancelled = true;
    }
    if (killAt && !killed && now >= *killAt) {
      ::kill(-pid, SIGKILL);
      killed = true;
    }
    if (waitTick) {
      const int seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - started).count());
      if (seconds != secondsTold) {
        secondsTold = seconds;
        waitTick(seconds);
      }
    }
    if (pumpEvents) {
      pumpEvents();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (lastWaitCancelled) {
    exitCode = kCancelledExitCode;
  } else if (WIFEXITED(status)) {
    exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exitCode = 128 + WTERMSIG(status);
  }
  return exitCode != kCancelledExitCode;
}

bool CRunExe::StartProcess(const fs::path& program, const std::vector<std::string>& args) {
  const pid_t pid = Spawn(program, args, true, lastStartError);
  if (pid < 0) return false;
  processId = static_cast<std::int32_t>(pid);
  return true;
}

bool CRunExe::IsRunningProgram(std::int32_t pid, const fs::path& program) {
  if (pid <= 0) return false;
  // A child of ours that has ended is reaped here, so that it does not linger as a zombie.
  int status = 0;
  if (::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == pid) return false;
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  const auto stat = ReadFileBytes(proc / "stat");
  if (!stat) return false;
  // The state follows the command name in parentheses, which may itself hold spaces or parentheses.
  const auto close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] == 'Z') return false;
  std::error_code ec;
  const fs::path exe = fs::read_symlink(proc / "exe", ec);
  if (ec) return false;
  std::string name = exe.filename().string();
  // A replaced executable reads as "name (deleted)".
  if (const auto deleted = name.find(" (deleted)"); deleted != std::string::npos) name.erase(deleted);
  return Lower(name) == Lower(program.filename().string());
}

bool CRunExe::LaunchTarget(const fs::path& program, const std::vector<std::string>& args, const fs::path& ownFolder) {
  if (processId != 0 && IsRunningProgram(processId, program)) {
    // The target is still open: tell it that new data are ready. A failed write is not reported.
    WriteFileAtomic(ownFolder / "demget_complate.txt", std::to_string(processId));
    return true;
  }
  return StartProcess(program, args);
}

void CRunExe::ReadTargetPid(const fs::path& program) {
  const auto bytes = ReadFileBytes(program.parent_path() / "DvPid.txt");
  if (!bytes) return;
  const auto lines = DecodeTextLines(*bytes);
  processId = ParseInt(lines.empty() ? std::string() : lines.front(), ff::kMissingInt);
}

bool CRunExe::OpenWithShell(const std::string& path) {
  std::vector<std::string> owned{"xdg-open", path};
  std::vector<char*> argv{owned[0].data(), owned[1].data(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return false;
  // xdg-open hands the document over and ends at once; when it ends with a failure at once (no program for the
  // type, no such file), that is reported. One that is still running after a moment is taken to have started the
  // program, and is reaped without holding the caller.
  for (int i = 0; i < 20; ++i) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    ::usleep(50 * 1000);
  }
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

bool CRunExe::OpenWithShellOrSay(const std::string& path) {
  std::error_code ec;
  const bool isAddress = path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
  if (!isAddress && !std::filesystem::exists(path, ec)) {
    ShowMessage("ファイルが見つかりません。\nファイル名=" + path);
    return false;
  }
  if (OpenWithShell(path)) return true;
  ShowMessage(std::string(isAddress ? "ページ" : "ファイル") + "を開くプログラムを起動できませんでした。\n" +
              (isAddress ? "アドレス=" : "ファイル名=") + path);
  return false;
}

std::string CRunExe::StartErrorText(int error) {
  switch (error) {
    case 0:
      return std::string();
    case ENOENT:
      return "ファイルが見つかりません。";
    case EACCES:
    case EPERM:
      return "実行する権限がありません。";
    case ENOEXEC:
      return "実行できる形式のファイルではありません。";
    case EISDIR:
      return "フォルダが指定されています。";
    case ENOTDIR:
      return "パスの途中がフォルダではありません。";
    case ENAMETOOLONG:
      return "パスが長すぎます。";
    case ETXTBSY:
      return "ファイルが書き込み中です。";
    case ENOMEM:
    case EAGAIN:
      return "メモリまたはプロセスの数が足りません。";
    default:
      return "システムエラー（" + std::to_string(error) + "）。";
  }
}

}  // namespace ff::win

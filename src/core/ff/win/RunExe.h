// CRunExe: starts outside programs. The elevation downloader is run and waited for; the target program is started
// and left running, and remembered by its process id so that a second transfer signals it instead of starting a
// second copy. Programs get their arguments as a list: nothing passes through a shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ff::win {

/// Lets a waiting RunAndWait be cancelled.
class ICancelSource {
 public:
  virtual ~ICancelSource() = default;
  virtual bool CancelRequested() const = 0;
};

class CRunExe {
 public:
  /// Exit code that marks a cancelled or killed wait.
  static constexpr int kCancelledExitCode = 999;

  ICancelSource* cancelSource = nullptr;  ///< checked while RunAndWait waits
  /// After a cancel the program is asked to end (SIGTERM to its process group) and killed when it has not ended
  /// within this time.
  std::chrono::milliseconds terminateGrace{3000};
  /// Called while RunAndWait waits, with the whole seconds waited so far: once at the start and whenever the count
  /// changes.
  std::function<void(int seconds)> waitTick;
  /// The system's error number of the last start that failed (0 after a start that succeeded).
  int lastStartError = 0;
  /// True when the last RunAndWait ended because of a cancel.
  bool lastWaitCancelled = false;
  /// Called on every turn of RunAndWait's loop, so that the caller's windows stay responsive (the desktop program
  /// handles one pending event); empty: the loop sleeps briefly instead.
  std::function<void()> pumpEvents;
  std::int32_t processId = 0;  ///< process of the last target started, or read from "DvPid.txt"

  CRunExe() = default;
  CRunExe(const CRunExe&) = delete;
  CRunExe& operator=(const CRunExe&) = delete;
  ~CRunExe();

  /// Runs program (no arguments, its own folder as working folder) and waits for it. False when it cannot be
  /// started (lastStartError) or ended with exit code 999 (also after a cancel, which ends it: lastWaitCancelled);
  /// otherwise true with its exit code.
  bool RunAndWait(const std::filesystem::path& program, int& exitCode);

  /// Starts the target program with args unless the remembered process still runs the same program; then writes
  /// the process id into "demget_complate.txt" of ownFolder (this program's folder) instead. True when the target
  /// was started or signalled.
  bool LaunchTarget(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::filesystem::path& ownFolder);

  /// Starts program with args (its own folder as working folder) and remembers its process. False when it cannot
  /// be started (lastStartError).
  bool StartProcess(const std::filesystem::path& program, const std::vector<std::string>& args);

  /// Reads the target's process id from the first line of "DvPid.txt" beside program (code page 932 text); a
  /// missing file leaves processId unchanged, a line that is not a number sets the missing integer marker.
  void ReadTargetPid(const std::filesystem::path& program);

  /// True when a process with this id is alive (not a zombie) and runs the executable named like program
  /// (file names compared without letter case).
  static bool IsRunningProgram(std::int32_t pid, const std::filesystem::path& program);

  /// Opens a document or folder with the desktop's default application (xdg-open; the path is one argument).
  /// False when no opener could be started or it failed at once (no program for the type, no such file).
  static bool OpenWithShell(const std::string& path);
  /// OpenWithShell, telling the user when the file is not there or could not be opened.
  static bool OpenWithShellOrSay(const std::string& path);

  /// The reason of a failed start as the user reads it (a system error number, see lastStartError).
  static std::string StartErrorText(int error);
};

}  // namespace ff::win

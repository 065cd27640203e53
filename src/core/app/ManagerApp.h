// CManagerApp: the application object without its windows. It owns what outlives a project (settings, the main and
// added boring lists, the single-instance lock) and the one project document, and runs the start-up and shut-down
// sequences, the project file commands, the boring list merges and the import command. The desktop program drives
// it through the same calls the tests make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/AppSetting.h"
#include "export/ExportDvData.h"
#include "ff/win/RunExe.h"
#include "online/OnlineEnv.h"
#include "online/ProxyConfig.h"
#include "boring/BoringFile.h"
#include "ff/win/InstanceLock.h"
#include "ff/win/Progress.h"
#include "project/ManagerDoc.h"
#include "project/ProjectDocument.h"
#include "soil/SoilSetting.h"

/// The project's modified state read as a flag. Reading asks the history (modified unless the records stand where
/// they were saved); setting true marks a change no step can take back, setting false marks the records as saved.
class ModifiedState {
 public:
  explicit ModifiedState(CProjectDocument& project) : project_(project) {}
  operator bool() const { return project_.IsModified(); }  // NOLINT: read like the flag it replaces
  ModifiedState& operator=(bool modified) {
    if (modified) {
      project_.MarkChangedOutsideHistory();
    } else {
      project_.MarkClean();
    }
    return *this;
  }

 private:
  CProjectDocument& project_;
};

class CManagerApp {
 public:
  /// programFolder: where "setting", "AddBoring", "DvData", "Systems" live; a relative path is made absolute.
  explicit CManagerApp(std::filesystem::path programFolder);

  // ---- what the application owns
  CAppSetting settings;
  CBoringFile mainList;    ///< the list the map, the panels and the sections show
  CBoringFileKj addedList;  ///< borings added by hand, in "AddBoring"
  CProjectDocument project;  ///< the open project: its records, their commands, the undo history, notifications
  CManagerDoc& doc = project.records();  ///< the project's records (to read; edits go through project's commands)
  CSoilSetting soils;      ///< the soil tables of the installation
  ModifiedState modified{project};  ///< the project has unsaved changes (the history's clean state)
  bool starting = false;   ///< true while Startup runs
  CExportDvData exporter;  ///< the export driver, alive for the run (it remembers the last elevation download)
  ff::win::CRunExe runner;  ///< starts the downloader and the target program; remembers the target's process
  online::ProxyConfig proxy;  ///< the HTTP proxy of every request and of the elevation downloader
  std::vector<std::string> lastImportErrors;  ///< the lines of "error.txt" of the last import
  bool lastImportSaved = false;  ///< the last import wrote its "boring.mbo" (and became the default folder)

  IAppHost* host = nullptr;          ///< the desktop program; nullptr: no window
  std::filesystem::path secretKeyFile;  ///< key of the protected passwords (default: per-user file)
  std::filesystem::path lockFile;       ///< single-instance lock file (default: per user and program folder)

  const std::filesystem::path& programFolder() const { return programFolder_; }
  std::filesystem::path SettingsPath() const { return programFolder_ / CAppSetting::kFileName; }
  std::filesystem::path AddedListFolder() const { return programFolder_ / "AddBoring"; }
  std::filesystem::path ExportFolder() const { return programFolder_ / "DvData"; }
  std::filesystem::path SystemsFolder() const { return programFolder_ / "Systems"; }

  // ---- commands
  /// Runs one command of the window. An error thrown by the core (a violated precondition, an exhausted resource)
  /// does not end the program: the project and its modified flag are put back as they were before the command, the
  /// message "処理中にエラーが発生しました。…" is shown, and false is returned. The project's records, its history
  /// and clean state, and the main and added boring lists are put back as they were before the command (the lists
  /// are copied when the command first changes them, see ListsChanging).
  bool RunGuarded(const std::function<void()>& command);
  /// Called before the main or added list is changed: inside a guarded command the lists are kept, once, so that a
  /// failure puts them back. Code outside the application object that edits a list in place calls it first, and
  /// ListsChanged after.
  void ListsChanging();
  /// The lists' subscribers are told (kPartLists), once for a whole batch of changes: a change made within one of the
  /// application object's list operations is told when the outermost one ends.
  void ListsChanged();

  // ---- settings
  /// Reads "setting", or creates it with the defaults when missing. False when it cannot be created.
  bool LoadSettings();
  /// Writes "setting". False (with the message) when it cannot be written.
  bool SaveSettings();
  /// Writes "setting" when the settings differ from what was last read or written (a failed write is not tried
  /// again, with its message, until they change once more). Every guarded command calls it when it ends, while
  /// the program runs (between Startup and Shutdown), so that a change outlives a program that is killed.
  bool SaveSettingsIfChanged();

  // ---- start-up and shut-down
  /// The connectivity check of the tile server at start-up; the desktop program sets it (tools and tests run
  /// without it).
  std::function<void()> tileServerCheck;
  /// Folders, server addresses and time-outs of the online services.
  online::OnlineEnv OnlineEnvironment() const;
  /// Reads "Proxy.json" of the program folder into proxy, as at start-up: a missing file gives the defaults (written
  /// for the next start when writeWhenMissing is set); a file that cannot be read is reported and gives the defaults.
  void LoadProxy(bool writeWhenMissing);
  /// Runs the start-up sequence; projectPath (may be empty) is opened at the end. False ends the program (another
  /// instance runs). The window is the caller's: it is shown between Startup's steps by the host.
  bool Startup(const std::string& projectPath);
  /// Takes the program folder's lock (lockFile) for a tool that writes the folder's files without starting up: false
  /// while the window program (or another tool) holds it. Released with the object.
  bool AcquireHomeLock() { return lock_.Acquire(lockFile); }
  /// Saves the settings and releases the lock. stopMarker, when set, is called first (the target's stop marker).
  void Shutdown(const std::function<void()>& stopMarker = {});

  // ---- boring lists
  /// The start-up loading of the lists: the default folder's list, the added list (its folder created when
  /// missing) merged in, and the project group.
  void LoadBoringLists();
  void LoadMainList(const std::string& folder, bool skipIfSame);
  void MergeAddedGroup();
  void MergeProjectGroup();
  /// The project's zone changed (or a project was loaded): recompute both lists when the zone differs.
  void OnZoneChange(std::int32_t zone);

  // ---- project file
  bool OpenProject(const std::string& path);
  /// An empty path, or one without the extension ".dvd", asks the host for one.
  bool SaveProject(const std::string& path);
  void NewProjectCommand();
  ProjectDefaults Defaults() const;

  // ---- transfer to the target program
  /// The target program of the settings as a path of this system; empty when none is set (or the setting is a
  /// Windows path on another system).
  std::filesystem::path TargetProgram() const;
  /// What the elevation step needs: folders, GSI login, proxy, the process runner.
  DemEnvironment DemEnv();
  enum class TransferResult { Cancelled, ExportFailed, Exported, Launched };
  /// The transfer: the host's transfer dialog (and, with no target program set, the host's question for one), the
  /// export (the folder emptied once what it needs is read and downloaded), then the target started (or told of
  /// new data) with "-DvBoring" and the export folder, and "run.txt"; a message says where the export went and
  /// whether the target could be started (with the system's reason when not). A cancel says so and leaves the
  /// previous export as it was (Cancelled). After a failure for want of the GSI login the host's login dialog
  /// opens. An error thrown on the way is reported and leaves the project as it was (ExportFailed).
  TransferResult Transfer();

  // ---- import of a boring data folder
  enum class ImportResult { NotRun, Imported };
  /// The import command. folder: empty asks the host. progress may be null. Returns what happened; the number of
  /// unreadable files goes to failCount.
  ImportResult ImportCommand(const std::string& folder, ff::win::IProgress* progress, int& failCount);

 private:
  TransferResult TransferSteps();
  void ReadProjectBody(ar::Archive& archive, std::int32_t version);
  void WriteProjectBody(ar::Archive& archive);

  /// The lists as they were when a guarded command began (kept on their first change).
  struct ListGuard {
    std::optional<CBoringFile> main;
    std::optional<CBoringFileKj> added;
  };
  /// The project's undone or redone steps carry the lists along (folder, project borings, zone).
  void OnProjectChange(const ProjectChange& change);

  std::filesystem::path programFolder_;
  ff::win::InstanceLock lock_;
  std::optional<CAppSetting> storedSettings_;  ///< the settings as last read or written (or tried)
  std::vector<ListGuard*> listGuards_;  ///< the guarded commands running, innermost last
  /// A list operation under way: changes inside it are told once, when the outermost operation ends.
  class ListBatch {
   public:
    explicit ListBatch(CManagerApp& app) : app_(app) { ++app_.listBatchDepth_; }
    ~ListBatch() {
      if (--app_.listBatchDepth_ == 0) app_.ListsChanged();
    }
    ListBatch(const ListBatch&) = delete;
    ListBatch& operator=(const ListBatch&) = delete;

   private:
    CManagerApp& app_;
  };
  int listBatchDepth_ = 0;
  bool listsPending_ = false;  ///< the lists changed and their subscribers have not been told yet
};

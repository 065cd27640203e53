// What the application object needs from the desktop program: the map view, the panels, the recent-file list and a
// few dialogs. Every member has a harmless default, so the command-line tools and tests run without a window.
#pragma once

#include <optional>
#include <string>

#include "project/ProjectRecords.h"

class IAppHost {
 public:
  virtual ~IAppHost() = default;

  /// Applies a project's map record to the view (zoom, magnification, centre, base map).
  virtual void ApplyMapView(const CPrmMap&) {}
  /// Copies the view's current state into a map record (before a project is saved).
  virtual void CaptureMapView(CPrmMap&) {}
  virtual void AddRecentFile(const std::string&) {}
  virtual void ShowGroupPanel() {}
  /// Opens the dialog that changes the project's boring data folder.
  virtual void ChangeProjectBoringFolder() {}
  /// The save dialog, offering initialName in initialFolder (empty for an untitled project: the dialog then starts
  /// where projects were kept last): a path, or nothing when cancelled.
  virtual std::optional<std::string> AskSavePath(const std::string& /*initialFolder*/,
                                                 const std::string& /*initialName*/) {
    return std::nullopt;
  }
  /// The folder dialog of the import: a folder, or nothing when cancelled.
  virtual std::optional<std::string> AskImportFolder(const std::string& /*initial*/) { return std::nullopt; }
  /// The transfer dialog on the project's transfer settings: false when cancelled; changed tells whether the
  /// settings were changed. Without a window the settings are taken as they are.
  virtual bool EditTransferSettings(CPrmExport&, bool& changed) {
    changed = false;
    return true;
  }
  /// The transfer found no target program set: asks the user for one (the settings dialog). The path, or nothing
  /// when the user leaves it unset (the export is then written without starting a program).
  virtual std::optional<std::string> AskTargetProgram() { return std::nullopt; }
  /// Opens the GSI login dialog.
  virtual void OpenLoginDialog() {}
  /// Opens a file with the program associated with its type.
  virtual void OpenWithShell(const std::string&) {}
};

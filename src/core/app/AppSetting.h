// CAppSetting: the program's settings, kept in the file "setting" of the program folder (archive encoding).
//
// Layout: int32 version (written 20241022), target path, XML viewer path, default boring folder, a reserved text,
// [last project, last add folder: after 20241021], [default map view: after 20161207], [GSI login id and password:
// after 20170115], [target process id: after 20170118], [default zone: after 20170120]. The password is stored
// protected for the current user; a clear value from an older file is read and written protected at the next save.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "project/ProjectRecords.h"

class CAppSetting {
 public:
  static constexpr std::int32_t kVersion = 20241022;
  static constexpr const char* kFileName = "setting";
  /// Where the target program installs itself on Windows; elsewhere there is no such place, and the path stays empty
  /// until the user sets it (the transfer asks for it).
#ifdef _WIN32
  static constexpr const char* kDefaultTargetPath = "C:\\Qorin\\Brelt3DVer3\\Brelt3D3.exe";
#else
  static constexpr const char* kDefaultTargetPath = "";
#endif

  std::string targetPath = kDefaultTargetPath;  ///< target program started by the transfer
  std::string xmlViewerPath;        ///< program that shows a boring XML file; empty: the desktop's default
  std::string defaultBoringFolder;  ///< default boring data folder
  std::string reservedText;         ///< read and written; no other use
  std::string lastProjectPath;      ///< last opened project (initial folder of the open dialog)
  std::string lastAddFolder;        ///< last folder used by the boring-add dialog
  CPrmMap defaultMap;               ///< map view given to new projects
  std::string gsiLoginId;           ///< user name of the GSI login service
  std::string gsiPassword;          ///< its password (clear in memory only)
  std::int32_t targetProcessId = 0;  ///< process id of the last started target program
  std::int32_t defaultZone = 1;     ///< zone for new projects

  void Reset() { *this = CAppSetting(); }
  /// True when both hold the same values (what a write of either would store).
  bool SameValues(const CAppSetting& o) const {
    return targetPath == o.targetPath && xmlViewerPath == o.xmlViewerPath &&
           defaultBoringFolder == o.defaultBoringFolder && reservedText == o.reservedText &&
           lastProjectPath == o.lastProjectPath && lastAddFolder == o.lastAddFolder && defaultMap.Equals(o.defaultMap) &&
           gsiLoginId == o.gsiLoginId && gsiPassword == o.gsiPassword && targetProcessId == o.targetProcessId &&
           defaultZone == o.defaultZone && unreadablePassword_ == o.unreadablePassword_;
  }

  /// Reads a settings file. False when it cannot be opened or is damaged (then the defaults stay).
  bool Read(const std::filesystem::path& file, const std::filesystem::path& keyFile);
  /// Writes the settings file (replacing the old one only when the whole write succeeded). passwordKept, when given,
  /// tells whether a password set in memory could not be protected, so that the stored one was written instead.
  bool Write(const std::filesystem::path& file, const std::filesystem::path& keyFile,
             bool* passwordKept = nullptr) const;

  /// True when the last Read found the password in the clear (it is written protected next time).
  bool passwordWasClear() const { return passwordWasClear_; }
  /// True when the last Read found a protected password that the key could not open; it is kept in the file.
  bool passwordUnreadable() const { return !unreadablePassword_.empty(); }

 private:
  bool passwordWasClear_ = false;
  std::string unreadablePassword_;  ///< the stored protected value that could not be opened
};

#include "app/AppSetting.h"

#include <cstdio>

#include "archive/Archive.h"
#include "ff/File.h"
#include "ff/win/Secret.h"

bool CAppSetting::Read(const std::filesystem::path& file, const std::filesystem::path& keyFile) {
  Reset();
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  bool ok = true;
  try {
    ar::Archive a(f, ar::Archive::Mode::Load);
    const std::int32_t v = a.ReadInt32();
    targetPath = a.ReadString();
    xmlViewerPath = a.ReadString();
    defaultBoringFolder = a.ReadString();
    reservedText = a.ReadString();
    if (v > 20241021) {
      lastProjectPath = a.ReadString();
      lastAddFolder = a.ReadString();
    }
    if (v > 20161207) defaultMap.Load(a, v);
    if (v > 20170115) {
      gsiLoginId = a.ReadString();
      const std::string stored = a.ReadString();
      passwordWasClear_ = !stored.empty() && !ff::win::IsProtectedSecret(stored);
      // A protected value that cannot be opened (another user's key, a lost or damaged key) leaves the password
      // empty in memory; the stored value is kept as it is, so that a repaired key opens it again.
      const auto password = ff::win::UnprotectSecret(stored, keyFile);
      gsiPassword = password.value_or(std::string());
      unreadablePassword_ = password ? std::string() : stored;
    }
    if (v > 20170118) targetProcessId = a.ReadInt32();
    if (v > 20170120) defaultZone = a.ReadInt32();
    if (defaultZone < 1 || defaultZone > 19) defaultZone = 1;  // a damaged value never reaches a new project
  } catch (const ar::ArchiveError&) {
    // A damaged settings file: start from the defaults rather than from half of it.
    const bool clear = passwordWasClear_;
    const std::string unreadable = unreadablePassword_;
    Reset();
    passwordWasClear_ = clear;
    unreadablePassword_ = unreadable;
    ok = false;
  }
  std::fclose(f);
  return ok;
}

bool CAppSetting::Write(const std::filesystem::path& file, const std::filesystem::path& keyFile,
                        bool* passwordKept) const {
  // The password is never written in the clear. When it cannot be protected (the key file cannot be read or
  // created), or when the stored one could not be opened and no new one was given, the stored value is written
  // again as it was read.
  std::string protectedPassword;
  bool kept = false;
  if (!gsiPassword.empty()) {
    if (const auto value = ff::win::ProtectSecret(gsiPassword, keyFile)) {
      protectedPassword = *value;
    } else {
      protectedPassword = unreadablePassword_;
      kept = true;
    }
  } else if (!unreadablePassword_.empty()) {
    protectedPassword = unreadablePassword_;
  }
  if (passwordKept) *passwordKept = kept;

  ff::AtomicFile out(file);
  if (!out.stream()) return false;
  try {
    ar::Archive a(out.stream(), ar::Archive::Mode::Store);
    a.WriteInt32(kVersion);
    a.WriteString(targetPath);
    a.WriteString(xmlViewerPath);
    a.WriteString(defaultBoringFolder);
    a.WriteString(reservedText);
    a.WriteString(lastProjectPath);
    a.WriteString(lastAddFolder);
    defaultMap.Store(a, kVersion);
    a.WriteString(gsiLoginId);
    a.WriteString(protectedPassword);
    a.WriteInt32(targetProcessId);
    a.WriteInt32(defaultZone);
    a.Close();
  } catch (const ar::ArchiveError&) {
    return false;
  }
  return out.Commit();
}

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
      // A protected value that cannot be opened (another user's key, a lost key) leaves the password empty.
      gsiPassword = ff::win::UnprotectSecret(stored, keyFile).value_or(std::string());
    }
    if (v > 20170118) targetProcessId = a.ReadInt32();
    if (v > 20170120) defaultZone = a.ReadInt32();
  } catch (const ar::ArchiveError&) {
    // A damaged settings file: start from the defaults rather than from half of it.
    const bool clear = passwordWasClear_;
    Reset();
    passwordWasClear_ = clear;
    ok = false;
  }
  std::fclose(f);
  return ok;
}

bool CAppSetting::Write(const std::filesystem::path& file, const std::filesystem::path& keyFile) const {
  // The password is never written in the clear: when it cannot be protected, an empty value is written.
  std::string protectedPassword;
  if (!gsiPassword.empty()) protectedPassword = ff::win::ProtectSecret(gsiPassword, keyFile).value_or(std::string());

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

/*
 * Copies the shipped resource tree into a program folder entry by entry, leaving existing targets
 * untouched, so a repeated run only fills gaps.
 */
#include "app/ProgramFolder.h"

namespace fs = std::filesystem;

fs::path ShippedResourcesFolder() { return fs::path(DV_RESOURCES_DIR); }

bool SeedProgramFolder(const fs::path& home, const fs::path& resources) {
  std::error_code ec;
  if (!fs::is_directory(resources, ec)) return false;
  fs::create_directories(home, ec);
  if (ec) return false;
  bool ok = true;
  for (auto it = fs::recursive_directory_iterator(resources, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Each entry has its own error code: one that fails turns the result false but the walk goes
    // on, while an error in ec ends it.
    std::error_code fileEc;
    const fs::path target = home / fs::relative(it->path(), resources, fileEc);
    if (fileEc) {
      ok = false;
      continue;
    }
    if (it->is_directory(fileEc)) {
      fs::create_directories(target, fileEc);
    } else if (!fs::exists(target, fileEc)) {
      fs::create_directories(target.parent_path(), fileEc);
      fs::copy_file(it->path(), target, fileEc);
    }
    if (fileEc) ok = false;
  }
  return ok && !ec;
}


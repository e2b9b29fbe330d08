/*
 * Walks a folder with readdir and tests names with stat, which follows symbolic links, so a link
 * to a folder counts as a folder.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "core/files/folder_listing.h"

namespace kvt7 {

bool ForEachNameIn(const std::string& folder, const std::function<void(std::string_view)>& visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    visit(name);
  }
  return true;
}

bool IsExistingNonFolder(const std::string& path) {
  struct stat info {};
  // A link whose target is gone fails stat and so counts as not existing.
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace kvt7

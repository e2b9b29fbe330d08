// The system's part of the file search: the names in a folder, and whether a
// name is something other than a folder. Names are the file system's bytes on
// POSIX systems and UTF-8 on Windows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kvt7 {

// Calls `visit` with each name in `folder`, "." and ".." left out. Returns
// false when the folder cannot be read.
bool ForEachNameIn(const std::string& folder, const std::function<void(std::string_view)>& visit);

// Whether `path` names something that exists and is not a folder.
bool IsExistingNonFolder(const std::string& path);

}  // namespace kvt7

/*
 * Lists folders and tests names through the wide Windows calls. Names go in through
 * win32::SystemPath, and those found reach the visitor as UTF-8.
 */
#include <windows.h>

#include "core/files/folder_listing.h"
#include "core/files/win32_text.h"

namespace kvt7 {

bool ForEachNameIn(const std::string& folder, const std::function<void(std::string_view)>& visit) {
  std::wstring pattern = win32::SystemPath(folder);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
  // A search that matches nothing means a readable but empty folder, such as a drive root, which
  // has no "." entry.
  if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring_view name(entry.cFileName);
    if (name == L"." || name == L"..") continue;
    visit(win32::Narrow(name));
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return true;
}

bool IsExistingNonFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(win32::SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace kvt7

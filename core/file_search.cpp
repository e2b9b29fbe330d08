/*
 * Tells whether a name, which may carry "*" or "?" after its last slash, stands for something that
 * exists and is no folder. FileNameExists splits the name: a plain one goes straight to stat,
 * while a pattern goes to FirstMatch, which lists the folder and tries WildcardMatch on the
 * entries. The name that comes back is then checked with stat as well.
 */
#include "core/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace kvt7 {

namespace {

// Only ASCII letters are folded; the bytes of other UTF-8 letters have to match exactly.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool IsExistingNonFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one backtrack point: the last "*" seen.
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more byte and tries the rest again. For a*c against abcbc, the
      // first c fits too early, and retries from offsets 3 and 4 reach the last one.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string FirstMatch(const std::string& folder, std::string_view pattern) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return {};
  std::string first;
  bool found = false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(pattern, name)) continue;
    // The smallest name in byte order wins, whatever order readdir gives. The assignment copies
    // it, because the next readdir may overwrite the entry.
    if (!found || name < first) first = name;
    found = true;
  }
  return first;
}

bool FileNameExists(std::string_view name) {
  if (name.empty() || name.back() == '/') return false;
  const std::size_t slash = name.rfind('/');
  const std::string_view folder_part =
      slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
  const std::string_view pattern =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (HasWildcards(folder_part)) return false;
  if (!HasWildcards(pattern)) return IsExistingNonFolder(std::string(name));

  const std::string folder = slash == std::string_view::npos ? std::string(".")
                             : slash == 0                    ? std::string("/")
                                                             : std::string(folder_part);
  const std::string first = FirstMatch(folder, pattern);
  return !first.empty() && IsExistingNonFolder(folder + "/" + first);
}

}  // namespace kvt7

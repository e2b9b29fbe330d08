/*
 * Answers whether a name, possibly with wildcards in its last component, leads to an existing
 * non-folder. A plain name is looked up directly; a pattern makes a pass over its folder, keeps
 * the lowest matching name and then checks what that entry is. Errors from the file layer end as
 * "not found".
 */
#include "core/files/file_search.h"

#include "core/files/file_system.h"

namespace kvt7 {

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

// Whether `path` names something that exists and is not a folder (a link
// followed); a failure to tell counts as nothing there.
bool IsExistingNonFolder(const std::string& path) {
  FileInfo info;
  const FileError error = Retrying([&] { return ActiveFileSystem().StatPath(path, true, info); });
  return !error && info.type != FileInfo::Type::kFolder;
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
      // The last star takes one more character and the rest is tried again: for "*ab" against
      // "aab", the mismatch at p = 2, n = 1 resumes at p = 1, n = 1.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so any pattern characters left after the trailing stars mean no
  // match.
  return p == pattern.size();
}

std::string FirstMatch(const std::string& folder, std::string_view pattern) {
  std::string first;
  bool found = false;
  const auto visit = [&](std::string_view name) {
    if (!WildcardMatch(pattern, name)) return;
    if (!found || name < first) first = name;
    found = true;
  };
  const FileError error = Retrying([&] {
    // An interrupted listing may already have visited some names, so each attempt starts afresh.
    first.clear();
    found = false;
    return ActiveFileSystem().ListFolder(folder, visit);
  });
  return error ? std::string() : first;
}

bool FileNameExists(std::string_view name) {
  if (name.empty() || IsSeparator(name.back())) return false;
  const std::size_t slash = name.find_last_of(kSeparators);
  const std::string_view folder_part =
      slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
  const std::string_view pattern = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (HasWildcards(folder_part)) return false;
  if (!HasWildcards(pattern)) return IsExistingNonFolder(std::string(name));

  // The separator stays on the folder: "docs/a*" lists "docs/", "/a*" lists "/", and a bare "a*"
  // lists ".".
  const std::string folder = slash == std::string_view::npos ? std::string(".")
                             : slash == 0                    ? std::string(name.substr(0, 1))
                                          : std::string(name.substr(0, slash + 1));
  const std::string first = FirstMatch(folder, pattern);
  // Later matches are not tried when the first is a folder.
  return !first.empty() &&
         IsExistingNonFolder(folder + (IsSeparator(folder.back()) ? "" : "/") + first);
}

}  // namespace kvt7

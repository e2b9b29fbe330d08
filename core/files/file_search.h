// Whether a file name, taken as a search pattern, names an existing file.
#pragma once

#include <string>
#include <string_view>

namespace kvt7 {

// The last component of the name may hold the wildcards "*" (any run of
// characters) and "?" (any one character), matched without regard to letter
// case; a relative name is looked up in the current folder. The name exists
// when at least one entry matches and the first match, in byte order of the
// names, is not a folder. A name without wildcards exists when it names
// something that is not a folder. An empty or malformed name (wildcards in a
// folder part, a name ending in "/") does not exist. Never fails.
bool FileNameExists(std::string_view name);

// The first entry of `folder` whose name matches `pattern` ("*" and "?",
// letter case aside), in byte order of the names; "." and ".." are never
// matched. Empty when nothing matches or the folder cannot be read. The
// folder is listed and names are looked at through the active file layer.
std::string FirstMatch(const std::string& folder, std::string_view pattern);

// Whether `name` matches `pattern` ("*" and "?", ASCII letter case aside).
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace kvt7

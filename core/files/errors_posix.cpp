// The system's part of errors.h on POSIX systems: absolute names against the
// current directory, and strerror texts.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/errors.h"

namespace kvt7 {

std::string AbsoluteFileName(std::string_view name) {
  std::string joined;
  if (name.empty() || name.front() != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) {
        buffer.assign(1, '\0');
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    joined = buffer.data();
    joined += '/';
  }
  joined.append(name);

  // Fold the path's components.
  std::vector<std::string_view> parts;
  std::string_view rest(joined);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string_view part : parts) {
    result += '/';
    result.append(part);
  }
  if (result.empty()) result.push_back('/');
  if (!name.empty() && name.back() == '/' && result != "/") result += '/';
  return result;
}

std::string SystemErrorText(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  std::string_view view(text);
  if (view.size() > 256) view = view.substr(0, 256);
  return TrimSystemText(view);
}

}  // namespace kvt7

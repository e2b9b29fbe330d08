// The system's part of errors.h on Windows: absolute names by
// GetFullPathNameW, with '\' and '/' both separators, "." and ".." folded.
// Names are UTF-8.
#include <cstring>
#include <string>

#include "core/files/errors.h"
#include "core/files/win32_text.h"

namespace kvt7 {

std::string AbsoluteFileName(std::string_view name) { return win32::FullPathName(name); }

std::string SystemErrorText(int error_number) {
  char buffer[256];
  if (::strerror_s(buffer, sizeof buffer, error_number) != 0) buffer[0] = '\0';
  return TrimSystemText(buffer);
}

}  // namespace kvt7

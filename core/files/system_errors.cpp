/*
 * Gets error texts from the active file system layer and trims system texts from their end.
 */
#include "core/files/system_errors.h"

#include "core/files/file_system.h"

namespace kvt7 {

std::string SystemErrorText(int error_number) {
  return ActiveFileSystem().ErrorNumberText(error_number);
}

std::string TrimSystemText(std::string_view text) {
  while (!text.empty()) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are kept.
    const auto last = static_cast<unsigned char>(text.back());
    if (last >= 0x21 && last != '.') break;
    text.remove_suffix(1);
  }
  return std::string(text);
}

}  // namespace kvt7

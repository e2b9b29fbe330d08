#include "core/files/errors.h"

#include <string>

namespace kvt7 {

std::string TrimSystemText(std::string_view text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last >= 0x21 && last != '.') break;
    text.remove_suffix(1);
  }
  return std::string(text);
}

namespace {
std::string FileMessage(std::string_view verb, std::string_view name, std::string_view reason) {
  std::string message = "Cannot ";
  message.append(verb);
  message += " file \"";
  message += AbsoluteFileName(name);
  message += "\". ";
  message.append(reason);
  return message;
}
}  // namespace

EFOpenError OpenError(std::string_view name, std::string_view reason) {
  return EFOpenError(FileMessage("open", name, reason));
}

EFCreateError CreateError(std::string_view name, std::string_view reason) {
  return EFCreateError(FileMessage("create", name, reason));
}

EReadError ReadError(std::string_view name, std::string_view reason) {
  return EReadError(FileMessage("read", name, reason));
}

std::string NulByteReason(unsigned long long offset) {
  return "It holds a NUL byte at offset " + std::to_string(offset) + " and is not a text file";
}

}  // namespace kvt7

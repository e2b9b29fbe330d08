/*
 * Builds the exceptions and reason texts that say which file failed and why. SystemErrorText turns
 * an errno value into a reason, and the makers hand their reason to FileMessage, which adds the
 * absolute name. The exceptions are returned, not thrown, so throwing is left to the caller.
 */
#include "core/errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kvt7 {

std::string AbsoluteFileName(std::string_view name) {
  std::string joined;
  if (name.empty() || name.front() != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) {
        // When the current folder cannot be read, an empty string stands in for it, and the name
        // is then resolved as if from the root.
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
      // A ".." at the root has nothing to remove and is dropped. With the current folder /a/b,
      // "../c/./d/" pops b and gives /a/c/d/; links are not looked up.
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

std::string TrimSystemText(std::string_view text) {
  while (!text.empty()) {
    // The unsigned cast keeps UTF-8 bytes of 0x80 and up from turning negative and being cut off
    // as control characters.
    const auto last = static_cast<unsigned char>(text.back());
    if (last >= 0x21 && last != '.') break;
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string SystemErrorText(int error_number) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
  std::string_view view(text);
  if (view.size() > 256) view = view.substr(0, 256);
  // Returning a copy matters here, since view may point into the local buffer.
  return TrimSystemText(view);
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
  return "It holds a NUL byte at offset " + std::to_string(offset) +
         " and is not a text file";
}

}  // namespace kvt7

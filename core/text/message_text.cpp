#include "core/text/message_text.h"

namespace kvt7 {

namespace {

// First byte of the message's last character: a double-byte character counts
// from its lead byte.
unsigned char FirstByteOfLastCharacter(std::string_view message, CodePage cp) {
  std::size_t i = 0;
  std::size_t last = 0;
  while (i < message.size()) {
    last = i;
    const bool pair = IsLeadByte(cp, static_cast<unsigned char>(message[i])) &&
                      i + 1 < message.size() && message[i + 1] != '\0';
    i += pair ? 2 : 1;
  }
  return static_cast<unsigned char>(message[last]);
}

}  // namespace

std::string ErrorBoxText(std::string_view message, CodePage cp) {
  std::string text(message);
  if (!message.empty() && FirstByteOfLastCharacter(message, cp) > '.') text += '.';
  return text;
}

}  // namespace kvt7

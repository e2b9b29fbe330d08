// Text of the error box: the failure's message with a full stop added when
// its last character is above "." (letters, digits, ":", "/", "?", every
// double-byte character); not after ".", "!", ")", a blank, a break or any
// other character from 00 to 2E hex. An empty message stays empty.
#pragma once

#include <string>
#include <string_view>

#include "core/text/code_page.h"

namespace kvt7 {

std::string ErrorBoxText(std::string_view message, CodePage cp);

}  // namespace kvt7

// File names as the messages show them.
#pragma once

#include <string>
#include <string_view>

namespace kvt7 {

// The file name made absolute against the current directory, lexically:
// "." and ".." are folded and repeated slashes merged; links are not resolved.
// Asked of the active file layer (file_system.h).
std::string AbsoluteFileName(std::string_view name);

}  // namespace kvt7

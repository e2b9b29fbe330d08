// The system's texts for its errors, as the messages quote them.
#pragma once

#include <string>
#include <string_view>

namespace kvt7 {

// The system's text for a C library error number (errno), with trailing
// bytes below 0x21 and trailing periods removed. Asked of the active file
// layer (file_system.h).
std::string SystemErrorText(int error_number);

// Removes trailing bytes below 0x21 and periods, as done for system texts.
std::string TrimSystemText(std::string_view text);

}  // namespace kvt7

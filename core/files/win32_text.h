// Windows only: file names and texts cross between the program, which holds
// them as UTF-8, and the system's wide (UTF-16) functions.
#pragma once

#include <string>
#include <string_view>

namespace kvt7::win32 {

// UTF-8 to UTF-16 and back. Bytes that are not UTF-8, and unpaired
// surrogates, become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The system's text for an error code (GetLastError()), as UTF-8, trimmed as
// SystemErrorText trims texts, an ideographic full stop counted as a period;
// "Error N" when the system has none.
std::string ErrorText(unsigned long code);

// The absolute wide name to give the system's file functions: made absolute
// by GetFullPathNameW, and in the \\?\ form when it is 260 characters or
// longer, so that long names work without a long-path manifest. Names that
// already start with \\?\ or \\.\ are kept as they are.
std::wstring SystemPath(std::string_view utf8);

// The absolute name as GetFullPathNameW gives it, UTF-8.
std::string FullPathName(std::string_view utf8);

}  // namespace kvt7::win32

// Failures of the working text and its files. Each kind carries a fixed
// English message, built from a format where it names a file (by its
// absolute name, paths.h) and gives the system's reason (system_errors.h).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kvt7 {

// Common base: what() is the message shown to the user.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file cannot be opened for loading (also: not a regular file, holds NUL).
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A file cannot be created or emptied for saving.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// Fewer bytes were written than the text holds, or the file could not be
// completed on disk. what() is the fixed text the window shows; detail()
// names the file and the system's reason where they are known (the
// converter shows that), else it is empty.
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error"), detail_("") {}
  explicit EWriteError(const std::string& detail)
      : Exception("Stream write error"), detail_(detail) {}
  std::string_view detail() const { return detail_.what(); }

 private:
  std::runtime_error detail_;  // copied without a throw, as an exception must be
};

// A file could not be read whole after it was opened.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// The text box cannot take the text.
class EInvalidOperation : public Exception {
 public:
  EInvalidOperation() : Exception("Text exceeds memo capacity") {}
};

// "Cannot open file "<absolute name>". <reason>"
EFOpenError OpenError(std::string_view name, std::string_view reason);
// "Cannot create file "<absolute name>". <reason>"
EFCreateError CreateError(std::string_view name, std::string_view reason);
// "Cannot read file "<absolute name>". <reason>"
EReadError ReadError(std::string_view name, std::string_view reason);
// An EWriteError whose detail is "Cannot write file "<absolute name>". <reason>"
EWriteError WriteError(std::string_view name, std::string_view reason);

// The reason given when a file holds a NUL byte and is refused.
std::string NulByteReason(unsigned long long offset);
// The reason given when a file was written to while it was read.
inline constexpr std::string_view kChangedWhileReadReason = "It changed while it was read";
// The reason given when a write took no byte and reported no error.
inline constexpr std::string_view kNoByteWrittenReason = "No byte was written";
// The reason given when a name is not a regular file.
inline constexpr std::string_view kNotRegularFileReason = "Not a regular file";
// The reasons given when no new file can take a file's place and keep what
// it had (followed by ": " and the system's reason where there is one).
inline constexpr std::string_view kOwnerNotKeptReason =
    "A new file in its place could not keep its owner and group";
inline constexpr std::string_view kAccessNotKeptReason =
    "A new file in its place could not keep its permissions and access control list";
std::string HardLinksReason(unsigned long long names);

}  // namespace kvt7

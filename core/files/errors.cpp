/*
 * Puts file failures into words. The makers return exceptions whose text joins the action, the
 * absolute name and a reason; for EWriteError that text goes to detail() while what() stays fixed.
 * A relative name is resolved when the maker is called.
 */
#include "core/files/errors.h"

#include <string>

#include "core/files/paths.h"

namespace kvt7 {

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

EWriteError WriteError(std::string_view name, std::string_view reason) {
  return EWriteError(FileMessage("write", name, reason));
}

std::string NulByteReason(unsigned long long offset) {
  return "It holds a NUL byte at offset " + std::to_string(offset) + " and is not a text file";
}

// SafeFileWriter asks for this only above one link, so the plural fits. With 2, a rename would
// leave the other name on the old bytes.
std::string HardLinksReason(unsigned long long names) {
  return "It has " + std::to_string(names) +
         " names (hard links), and a new file in its place would take only this one";
}

}  // namespace kvt7

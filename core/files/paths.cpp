/*
 * Passes the name to the active file system layer, which resolves it.
 */
#include "core/files/paths.h"

#include "core/files/file_system.h"

namespace kvt7 {

std::string AbsoluteFileName(std::string_view name) {
  return ActiveFileSystem().AbsoluteName(name);
}

}  // namespace kvt7

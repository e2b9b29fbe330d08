// Reading the bytes of a mapped file that another program may shorten
// meanwhile: a page past the file's new end can no longer be read, and on
// Linux touching it raises SIGBUS, which would end the program.
// mapped_reads_posix.cpp holds the handling; where files are not mapped
// (Windows, see FileSystem::Map) a guard does nothing.
#pragma once

#include <cstddef>

namespace kvt7 {

// Guards this thread's reads of the mapped bytes [data, data + size) for its
// lifetime: a page of them that cannot be read reads as zeros from then on,
// and Failed() becomes true, instead of the signal ending the program. A
// reader must ask Failed() before it trusts what it read (zeros may look like
// NUL bytes). One guard at a time on a thread: Active() says whether one is.
class MappedReadGuard {
 public:
  MappedReadGuard(const char* data, std::size_t size);
  ~MappedReadGuard();
  MappedReadGuard(const MappedReadGuard&) = delete;
  MappedReadGuard& operator=(const MappedReadGuard&) = delete;

  // Whether a page of the bytes could not be read since the guard began.
  bool Failed() const;
  static bool Active();
};

}  // namespace kvt7

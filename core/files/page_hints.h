// Hints to the system about memory pages that make a load and the freeing of
// a large text faster; neither changes what the program computes, and where a
// system has no such hint they do nothing (page_hints_posix.cpp holds
// Linux's, page_hints_win32.cpp none).
#pragma once

#include <cstddef>

namespace kvt7 {

// Fresh memory about to be written: the system gives it its pages now, in
// one call for many pages, instead of one fault per page on the first
// write (Linux's MADV_POPULATE_WRITE; a quarter of the time of filling
// fresh memory is saved). Only the whole pages inside [data, data + size)
// are touched; their bytes stay as they were.
void PreparePages(char* data, std::size_t size);

// Memory about to be freed: its pages go back to the system a piece at a
// time (Linux's MADV_DONTNEED), so that no single call holds the process's
// memory map for long: freeing a large block in one call made the other
// threads' own mappings and page faults wait for it (0.1 s per GB here).
// Only the whole pages inside [data, data + size) are given back; their
// bytes must not be read again.
void GiveBackPages(char* data, std::size_t size);

}  // namespace kvt7

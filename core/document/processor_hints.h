// Hints to the processor and the system that make a load faster; neither
// changes what the program computes, and where a system has no such hint
// they do nothing.
#pragma once

#include <cstddef>

namespace kvt7 {

// The processor's vector registers at the start of a thread of our own.
//
// A new thread starts with a copy of its creator's registers. When the
// creator had just run code that uses the 256- and 512-bit registers (a
// library's drawing or string routines) without clearing their upper
// halves, x86 processors make every SSE instruction of the new thread wait
// on those halves, until something clears them: the break scan, which is
// SSE2 code, ran ten times slower on the load's reader thread started from
// the window than on one started from a plain program. A thread that runs
// our scans clears them once as it starts (VZEROUPPER on x86 with AVX).
void ClearVectorUpperHalves();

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

// A hint to the processor that makes a load faster; it does not change what
// the program computes, and where a processor has no such hint it does
// nothing. (The hints to the system about memory pages are the file layer's:
// core/files/page_hints.h.)
#pragma once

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

}  // namespace kvt7

// The processor's vector registers at the start of a thread of our own.
//
// A new thread starts with a copy of its creator's registers. When the
// creator had just run code that uses the 256- and 512-bit registers (a
// library's drawing or string routines) without clearing their upper
// halves, x86 processors make every SSE instruction of the new thread wait
// on those halves, until something clears them: the break scan, which is
// SSE2 code, ran ten times slower on the load's reader thread started from
// the window than on one started from a plain program. A thread that runs
// our scans clears them once as it starts.
#pragma once

namespace kvt7 {

// Clears the upper halves of the vector registers where the processor has
// them (VZEROUPPER on x86 with AVX); nothing elsewhere.
void ClearVectorUpperHalves();

}  // namespace kvt7

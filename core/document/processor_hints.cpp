#include "core/document/processor_hints.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KVT7_HAS_VZEROUPPER 1
#endif

namespace kvt7 {

#if defined(KVT7_HAS_VZEROUPPER)

namespace {

// Built for AVX on its own, so that the rest of the program keeps running
// on processors without it: called only where the processor has it.
__attribute__((target("avx"))) void ZeroUpper() { _mm256_zeroupper(); }

}  // namespace

void ClearVectorUpperHalves() {
  if (__builtin_cpu_supports("avx")) ZeroUpper();
}

#else

void ClearVectorUpperHalves() {}

#endif

}  // namespace kvt7

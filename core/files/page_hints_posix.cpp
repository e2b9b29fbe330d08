/*
 * Rounds a byte range inwards to whole pages and hands it to madvise, in one call to populate the
 * pages and in pieces of 64 MB to give them back. Without Linux or its populate hint, the
 * functions concerned are empty.
 */
#include "core/files/page_hints.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#endif

namespace kvt7 {

#if defined(__linux__)

namespace {

// The whole pages inside [data, data + size), as addresses.
struct PageRange {
  std::uintptr_t from;
  std::uintptr_t to;
};

PageRange PagesInside(const char* data, std::size_t size) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  // With pages of 4096 bytes, start 5000 and size 10000 give from 8192 and to 12288. A range
  // without a whole page gives a `to` no greater than `from`, which both callers take as nothing
  // to do.
  return {(start + page - 1) & ~(page - 1), (start + size) & ~(page - 1)};
}

}  // namespace

#endif

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)

void PreparePages(char* data, std::size_t size) {
  // A kernel without the hint (before 5.14) says so once; then it is left.
  static std::atomic<bool> unknown{false};
  if (unknown.load(std::memory_order_relaxed)) return;
  const PageRange pages = PagesInside(data, size);
  if (pages.to <= pages.from) return;
  if (madvise(reinterpret_cast<void*>(pages.from), pages.to - pages.from, MADV_POPULATE_WRITE) !=
          0 &&
      errno == EINVAL) {
    unknown.store(true, std::memory_order_relaxed);
  }
}

#else

void PreparePages(char*, std::size_t) {}

#endif

#if defined(__linux__)

void GiveBackPages(char* data, std::size_t size) {
  constexpr std::uintptr_t kPiece = std::uintptr_t{64} << 20;
  for (PageRange pages = PagesInside(data, size); pages.from < pages.to;) {
    // The last piece is what remains: 150 MB goes as 64, 64 and 22.
    const std::uintptr_t n = std::min(kPiece, pages.to - pages.from);
    if (madvise(reinterpret_cast<void*>(pages.from), n, MADV_DONTNEED) != 0) return;
    pages.from += n;
  }
}

#else

void GiveBackPages(char*, std::size_t) {}

#endif

}  // namespace kvt7

#include "core/files/mapped_reads.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace kvt7 {

namespace {

// The guarded bytes of this thread; `to` 0 while none are.
struct Guarded {
  std::uintptr_t from = 0;
  std::uintptr_t to = 0;
  volatile std::sig_atomic_t failed = 0;
};

thread_local Guarded guarded;

struct sigaction previous_action {};

// A page of the guarded bytes that cannot be read (the file ends before it)
// is replaced, with the rest of them, by pages of zeros, and the read that
// faulted is made again. Any other fault goes to the action that was there
// before: it is put back, and the fault comes again at once.
void OnBusError(int, siginfo_t* info, void*) {
  const int saved_errno = errno;
  Guarded& g = guarded;
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (g.to != 0 && at >= g.from && at < g.to) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = at & ~(page - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(start), g.to - start, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      g.failed = 1;
      errno = saved_errno;
      return;
    }
  }
  ::sigaction(SIGBUS, &previous_action, nullptr);
  errno = saved_errno;
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_action);
  });
}

}  // namespace

MappedReadGuard::MappedReadGuard(const char* data, std::size_t size) {
  InstallHandler();
  guarded.failed = 0;
  guarded.from = reinterpret_cast<std::uintptr_t>(data);
  guarded.to = guarded.from + size;
}

MappedReadGuard::~MappedReadGuard() {
  guarded.to = 0;
  guarded.from = 0;
}

bool MappedReadGuard::Failed() const { return guarded.failed != 0; }

bool MappedReadGuard::Active() { return guarded.to != 0; }

}  // namespace kvt7

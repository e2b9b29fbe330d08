/*
 * Serves the standard streams through raw descriptors and turns stop signals into a flag. The
 * handler merely records the signal's number; a read or write that it breaks off comes back as
 * kInterrupted, and the caller then consults StopRequested(). EndStoppedRun() takes the number
 * from the same flag to end the process by it. StandardOutputMark() and TakeBackStandardOutput()
 * are a pair: the mark has to be taken before the output that may be cut off is written.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "cli/console.h"
#include "core/files/errors.h"
#include "core/files/system_errors.h"

namespace kvt7::cli {

namespace {

// 0 while no stop was requested, then the latest signal's number. The type is one that a signal
// handler may write.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void OnStopSignal(int signal_number) { g_stop_signal = signal_number; }

// Retries after a signal, so that a message still comes out whole while a stop is pending; on
// another failure the rest is dropped.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = ::write(fd, text.data(), text.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(done));
  }
}

}  // namespace

void PrepareStandardStreams() {}

IoStatus ReadStandardInput(char* buffer, std::size_t capacity, std::size_t& got,
                           std::string& reason) {
  got = 0;
  const ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
  if (n >= 0) {
    got = static_cast<std::size_t>(n);
    return IoStatus::kDone;
  }
  if (errno == EINTR) return IoStatus::kInterrupted;
  reason = SystemErrorText(errno);
  return IoStatus::kFailed;
}

IoStatus WriteStandardOutput(std::string_view bytes, std::size_t& done, std::string& reason) {
  done = 0;
  const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
  if (n < 0 && errno == EINTR) return IoStatus::kInterrupted;
  // Zero bytes written counts as a failure: a caller that loops until everything is out would
  // otherwise never end.
  if (n <= 0) {
    reason = n < 0 ? SystemErrorText(errno) : std::string(kNoByteWrittenReason);
    return IoStatus::kFailed;
  }
  done = static_cast<std::size_t>(n);
  return IoStatus::kDone;
}

std::optional<std::uint64_t> StandardInputSize() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
    return static_cast<std::uint64_t>(info.st_size);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> StandardOutputMark() {
  struct stat out {};
  struct stat err {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return std::nullopt;
  if (::fstat(STDERR_FILENO, &err) == 0 && err.st_dev == out.st_dev && err.st_ino == out.st_ino) {
    return std::nullopt;  // 2>&1: the messages would be cut away too
  }
  // Appended to (>> f), every write goes to the file's end, wherever the
  // offset stands: the file's bytes end there. Written from an offset before
  // the end (1<> f), cutting back would cut bytes that the file held before.
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) return std::nullopt;
  if ((flags & O_APPEND) != 0) return static_cast<std::uint64_t>(out.st_size);
  const off_t at = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  // In a file of 100 bytes, offset 100 gives the mark 100 and offset 40 gives none.
  if (at < 0 || at < out.st_size) return std::nullopt;
  return static_cast<std::uint64_t>(at);
}

bool TakeBackStandardOutput(std::uint64_t mark) {
  const auto at = static_cast<off_t>(mark);
  // ftruncate leaves the offset alone: after a cut from 350 back to 100, a write without the seek
  // would land at 350 and leave zeros between.
  return ::ftruncate(STDOUT_FILENO, at) == 0 && ::lseek(STDOUT_FILENO, at, SEEK_SET) == at;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool StandardErrorTakesControlCodes() { return StandardErrorIsTerminal(); }

void WriteOut(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

void WriteError(std::string_view text) { WriteAll(STDERR_FILENO, text); }

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns at once
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

bool StopRequested() { return g_stop_signal != 0; }

int EndStoppedRun() {
  const int signal_number = g_stop_signal;
  // With OnStopSignal still in place, raise() would just record the signal again. The return is
  // reached when the signal does not end the process, for instance because it is blocked: SIGINT
  // (2) then gives 130.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  return 128 + signal_number;
}

}  // namespace kvt7::cli

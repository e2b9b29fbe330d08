#include "cli/convert_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <vector>

#include "cli/progress.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/stream_convert.h"

namespace kvt7::cli {

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void OnStopSignal(int signal_number) { g_stop_signal = signal_number; }

void ThrowIfStopped() {
  if (g_stop_signal != 0) throw Interrupted();
}

constexpr std::string_view kStandardInput = "standard input";

EReadError StandardInputError(std::string_view reason) {
  std::string message = "Cannot read ";
  message.append(kStandardInput);
  message += ". ";
  message.append(reason);
  return EReadError(message);
}

// The input: a regular file through the core's reader, or standard input.
class Source {
 public:
  explicit Source(const std::string& name) : name_(name) {
    if (name != "-") {
      file_.emplace(name);
      size_ = file_->Size();
      return;
    }
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = static_cast<std::uint64_t>(info.st_size);
    }
  }

  std::size_t Read(char* buffer, std::size_t capacity) {
    if (file_) return file_->Read(buffer, capacity);
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw StandardInputError(SystemErrorText(errno));
      ThrowIfStopped();
    }
  }

  // Refuses an input that holds a NUL byte at `offset`, as the window does.
  [[noreturn]] void RefuseNulByte(std::uint64_t offset) const {
    if (file_) throw OpenError(name_, NulByteReason(offset));
    throw StandardInputError(NulByteReason(offset));
  }

  std::string_view ShownName() const { return file_ ? std::string_view(name_) : kStandardInput; }
  std::optional<std::uint64_t> size() const { return size_; }

 private:
  std::string name_;
  std::optional<InputFile> file_;
  std::optional<std::uint64_t> size_;
};

// The output: a file through SafeFileWriter, or standard output.
class Sink {
 public:
  explicit Sink(const std::string& name) {
    // A folder that takes no temporary file is a failure: rewriting the
    // target in place would empty it, and it may be the input.
    if (name != "-") file_.emplace(name, SafeFileWriter::NoTemporary::kFail);
  }

  void Write(std::string_view bytes) {
    if (file_) {
      file_->Write(bytes);
      return;
    }
    while (!bytes.empty()) {
      const ssize_t done = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (done < 0 && errno == EINTR) {
        ThrowIfStopped();
        continue;
      }
      if (done <= 0) throw EWriteError();
      bytes.remove_prefix(static_cast<std::size_t>(done));
    }
  }

  void Commit() {
    if (file_) file_->Commit();
  }

 private:
  std::optional<SafeFileWriter> file_;
};

}  // namespace

void ConvertFile(const std::string& input, const std::string& output,
                 const ConvertSettings& settings, Progress& progress) {
  ThrowIfStopped();
  Source source(input);  // opened first: a missing input creates no output
  Sink sink(output);
  progress.Start(source.ShownName(), source.size());
  try {
    StreamConverter converter(
        settings.settings, settings.code_page,
        [&sink](std::string_view piece) { sink.Write(piece); }, settings.chunk_size);
    std::vector<char> buffer(settings.chunk_size);
    for (;;) {
      ThrowIfStopped();
      const std::size_t got = source.Read(buffer.data(), buffer.size());
      if (got == 0) break;
      const std::size_t nul = converter.Feed(std::string_view(buffer.data(), got));
      if (nul != std::string_view::npos) source.RefuseNulByte(nul);
      progress.Advance(converter.bytes_in());
    }
    converter.Finish();
    sink.Commit();
  } catch (...) {
    progress.Finish(false);
    throw;
  }
  progress.Finish(true);
}

bool IsInFolder(const std::string& name, const std::string& folder) {
  std::filesystem::path parent = std::filesystem::path(name).parent_path();
  if (parent.empty()) parent = ".";
  std::error_code error;
  const bool same = std::filesystem::equivalent(parent, folder, error);
  return !error && same;
}

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns at once
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

int StopSignal() { return g_stop_signal; }

}  // namespace kvt7::cli

#include "cli/convert_file.h"

#include <optional>
#include <vector>

#include "cli/console.h"
#include "cli/progress.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/stream_convert.h"

namespace kvt7::cli {

namespace {

void ThrowIfStopped() {
  if (StopRequested()) throw Interrupted();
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
    size_ = StandardInputSize();
  }

  std::size_t Read(char* buffer, std::size_t capacity) {
    if (file_) return file_->Read(buffer, capacity);
    for (;;) {
      std::size_t got = 0;
      std::string reason;
      switch (ReadStandardInput(buffer, capacity, got, reason)) {
        case IoStatus::kDone: return got;
        case IoStatus::kInterrupted: ThrowIfStopped(); break;
        case IoStatus::kFailed: throw StandardInputError(reason);
      }
    }
  }

  // Closes an input file, so that it can be replaced (Windows replaces no
  // file that is open).
  void Close() { file_.reset(); }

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
      std::size_t done = 0;
      switch (WriteStandardOutput(bytes, done)) {
        case IoStatus::kDone: bytes.remove_prefix(done); break;
        case IoStatus::kInterrupted: ThrowIfStopped(); break;
        case IoStatus::kFailed: throw EWriteError();
      }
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
    source.Close();
    sink.Commit();
  } catch (...) {
    progress.Finish(false);
    throw;
  }
  progress.Finish(true);
}

}  // namespace kvt7::cli

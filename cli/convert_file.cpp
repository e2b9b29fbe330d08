#include "cli/convert_file.h"

#include <memory>
#include <filesystem>
#include <optional>
#include <vector>

#include "cli/console.h"
#include "cli/progress.h"
#include "core/files/commit_batch.h"
#include "core/text/encoding_detect.h"
#include "core/text/line_breaks.h"
#include "core/files/errors.h"
#include "core/files/file_io.h"
#include "core/convert/stream_convert.h"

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
  Source(const std::string& name, const StandardStreams& streams) : name_(name), streams_(streams) {
    if (name != "-") {
      file_.emplace(name);
      size_ = file_->Size();
      return;
    }
    size_ = streams_.input_size();
  }

  std::size_t Read(char* buffer, std::size_t capacity) {
    if (file_) return file_->Read(buffer, capacity);
    for (;;) {
      std::size_t got = 0;
      std::string reason;
      switch (streams_.read(buffer, capacity, got, reason)) {
        case IoStatus::kDone:
          return got;
        case IoStatus::kInterrupted:
          ThrowIfStopped();
          break;
        case IoStatus::kFailed:
          throw StandardInputError(reason);
      }
    }
  }

  // Refuses an input that holds a NUL byte at `offset`, as the window does.
  [[noreturn]] void RefuseNulByte(std::uint64_t offset) const {
    if (file_) throw OpenError(name_, NulByteReason(offset));
    throw StandardInputError(NulByteReason(offset));
  }

  // Only a named file is read twice; standard input may be a pipe.
  bool Seekable() const { return file_.has_value(); }
  void Seek(std::uint64_t offset) { file_->Seek(offset); }

  std::string_view ShownName() const { return file_ ? std::string_view(name_) : kStandardInput; }
  const FileInfo* Info() const { return file_ ? &file_->Info() : nullptr; }
  std::optional<std::uint64_t> size() const { return size_; }

 private:
  std::string name_;
  const StandardStreams& streams_;
  std::optional<InputFile> file_;
  std::optional<std::uint64_t> size_;
};

// The output: a file through SafeFileWriter, or standard output.
class Sink {
 public:
  Sink(const std::string& name, const StandardStreams& streams) : streams_(streams) {
    // A folder that takes no temporary file is a failure: rewriting the
    // target in place would empty it, and it may be the input.
    if (name != "-") {
      file_ = std::make_unique<SafeFileWriter>(name, SafeFileWriter::NoTemporary::kFail);
    }
  }

  void Write(std::string_view bytes) {
    if (file_) {
      file_->Write(bytes);
      return;
    }
    while (!bytes.empty()) {
      std::size_t done = 0;
      switch (streams_.write(bytes, done)) {
        case IoStatus::kDone:
          bytes.remove_prefix(done);
          break;
        case IoStatus::kInterrupted:
          ThrowIfStopped();
          break;
        case IoStatus::kFailed:
          throw EWriteError();
      }
    }
  }

  // Commits the output, or hands it to `batch` to be committed with others.
  void Commit(CommitBatch* batch, const std::string& name, std::uint64_t bytes) {
    if (!file_) return;
    if (batch == nullptr) {
      file_->Commit();
    } else {
      batch->Add(name, std::move(file_), bytes);
    }
  }

 private:
  const StandardStreams& streams_;
  std::unique_ptr<SafeFileWriter> file_;
};

// The read buffer, kept from one file to the next: a run over many files
// allocates it once.
std::vector<char>& ReadBuffer(std::size_t size) {
  static std::vector<char> buffer;
  if (buffer.size() < size) buffer.resize(size);
  return buffer;
}

// Buffers sized to the input: a small file needs no large buffers, whose
// fresh memory costs more to touch than the file to convert.
std::size_t ChunkFor(std::optional<std::uint64_t> input_size, std::size_t chunk_size) {
  if (!input_size) return chunk_size;
  constexpr std::size_t kPage = 4096;
  // One byte more than the file, so that the end shows in the same read.
  const std::uint64_t wanted = (*input_size / kPage + 1) * kPage;
  return wanted < chunk_size ? static_cast<std::size_t>(wanted) : chunk_size;
}

// Decides the code page of an input by the load rule, which needs every byte
// of a valid UTF-8 input before it can say UTF-8. Until the first chunk that
// holds a byte of 0x80 or above, chunks are converted at once: ASCII reads
// the same in every code page. From that chunk on, a file is read ahead to
// the decision without keeping its bytes and then read again from that
// chunk; standard input is kept in memory until the decision, which for
// GBK text usually comes at its first Chinese character, and for UTF-8 text
// without a byte-order mark only at its end.
template <class Read, class Feed>
void SettleCodePage(Source& source, StreamConverter& converter, Read read, Feed feed) {
  CodePageDetector detector;
  std::uint64_t offset = 0;  // bytes read so far
  std::string held;          // standard input read ahead of the decision
  for (std::string_view chunk = read(); !chunk.empty(); chunk = read()) {
    detector.Feed(chunk);
    if (held.empty() && detector.AllAscii()) {
      feed(chunk);
      offset += chunk.size();
      continue;
    }
    if (source.Seekable()) {
      while (!detector.Decided()) {
        const std::string_view more = read();
        if (more.empty()) break;
        detector.Feed(more);
      }
      converter.SetCodePage(detector.Result());
      source.Seek(offset);
      return;
    }
    if (const std::size_t nul = FindNul(chunk); nul != std::string_view::npos) {
      source.RefuseNulByte(offset + nul);
    }
    held.append(chunk);
    offset += chunk.size();
    if (detector.Decided()) break;
  }
  converter.SetCodePage(detector.Result());
  if (!held.empty()) feed(held);
}

}  // namespace

void ConvertFile(const std::string& input, const std::string& output,
                 const ConvertSettings& settings, Progress& progress, CommitBatch* batch,
                 const StandardStreams& streams) {
  ThrowIfStopped();
  std::optional<Source> source;
  source.emplace(input, streams);  // opened first: a missing input creates no output
  if (batch != nullptr && source->Info() != nullptr && batch->Replaces(*source->Info())) {
    // The input is the output of a file that waits in the batch (a name given
    // twice): it is read as committed.
    source.reset();
    batch->Complete();
    source.emplace(input, streams);
  }
  Sink sink(output, streams);
  progress.Start(source->ShownName(), source->size());
  try {
    const std::size_t chunk = ChunkFor(source->size(), settings.chunk_size);
    std::uint64_t written = 0;
    StreamConverter converter(
        settings.settings, settings.code_page.value_or(CodePage::kGbk936),
        [&sink, &written](std::string_view piece) {
          sink.Write(piece);
          written += piece.size();
        },
        chunk);
    std::vector<char>& buffer = ReadBuffer(chunk);
    const auto read = [&]() {
      ThrowIfStopped();
      return std::string_view(buffer.data(), source->Read(buffer.data(), chunk));
    };
    const auto feed = [&](std::string_view piece) {
      const std::size_t nul = converter.Feed(piece);
      if (nul != std::string_view::npos) source->RefuseNulByte(nul);
      progress.Advance(converter.bytes_in());
    };
    if (!settings.code_page) SettleCodePage(*source, converter, read, feed);
    for (std::string_view piece = read(); !piece.empty(); piece = read()) feed(piece);
    converter.Finish();
    // The input is closed before its file is replaced (some systems refuse to
    // replace an open file).
    source.reset();
    sink.Commit(batch, output, written);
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

}  // namespace kvt7::cli

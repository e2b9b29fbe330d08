#include "cli/convert_file.h"

#include <memory>
#include <optional>
#include <vector>

#include "cli/console.h"
#include "cli/progress.h"
#include "cli/settle_code_page.h"
#include "core/files/commit_batch.h"
#include "core/text/encoding_detect.h"
#include "core/text/line_breaks.h"
#include "core/files/errors.h"
#include "core/files/file_io.h"
#include "core/convert/rule_steps.h"
#include "core/convert/step_check.h"
#include "core/convert/stream_convert.h"
#include "core/convert/stream_steps.h"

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

EWriteError StandardOutputError(std::string_view reason) {
  return EWriteError("Cannot write standard output. " + std::string(reason));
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

  // The next bytes, at most `capacity`: of a large file a view of them where
  // the system maps it (InputFile::Next), else read into `buffer`.
  std::string_view Read(char* buffer, std::size_t capacity) {
    if (file_) return file_->Next(buffer, capacity);
    for (;;) {
      std::size_t got = 0;
      std::string reason;
      switch (streams_.read(buffer, capacity, got, reason)) {
        case IoStatus::kDone:
          return std::string_view(buffer, got);
        case IoStatus::kInterrupted:
          ThrowIfStopped();
          break;
        case IoStatus::kFailed:
          throw StandardInputError(reason);
      }
    }
  }

  // Refuses an input that holds a NUL byte at `offset`, as the window does.
  [[noreturn]] void RefuseNulByte(std::uint64_t offset) {
    if (file_) {
      // A mapped file that another program shortens reads as NUL bytes past
      // its new end.
      file_->CheckMappedReads();
      if (file_->Changed()) throw ReadError(name_, kChangedWhileReadReason);
      throw OpenError(name_, NulByteReason(offset));
    }
    throw StandardInputError(NulByteReason(offset));
  }

  // A conversion that failed may have read a mapped file past where another
  // program shortened it (zeros, bytes that are no blocks) or written its
  // bytes from there (a write that fails): the change is the failure to
  // report.
  void ThrowIfChanged() {
    if (!file_) return;
    file_->CheckMappedReads();
    if (file_->Changed()) throw ReadError(name_, kChangedWhileReadReason);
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
    } else if (streams_.output_mark) {
      mark_ = streams_.output_mark();
    }
  }

  void Write(std::string_view bytes) {
    if (file_) {
      file_->Write(bytes);
      return;
    }
    while (!bytes.empty()) {
      std::size_t done = 0;
      std::string reason;
      switch (streams_.write(bytes, done, reason)) {
        case IoStatus::kDone:
          bytes.remove_prefix(done);
          break;
        case IoStatus::kInterrupted:
          ThrowIfStopped();
          break;
        case IoStatus::kFailed:
          throw StandardOutputError(reason);
      }
    }
  }

  // Whether what was written can be abandoned: a file, or standard output
  // that is a file of its own.
  bool CanTakeBack() const { return file_ != nullptr || mark_.has_value(); }

  // The output starts again: a file in a new temporary file, standard output
  // cut back to where it stood; what was written is abandoned.
  void Restart(const std::string& name) {
    if (file_) {
      file_ = std::make_unique<SafeFileWriter>(name, SafeFileWriter::NoTemporary::kFail);
    } else if (mark_ && !streams_.take_back_output(*mark_)) {
      throw StandardOutputError("It could not be cut back to where it stood");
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
  std::optional<std::uint64_t> mark_;  // standard output that can be cut back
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

// SettleCodePage (settle_code_page.h) on `source`.
template <class Converter, class Read, class Feed>
void SettleCodePage(Source& source, Converter& converter, Read read, Feed feed) {
  cli::SettleCodePage(
      source.Seekable(), [&source](std::uint64_t offset) { source.Seek(offset); },
      [&source](std::uint64_t offset) { source.RefuseNulByte(offset); }, converter, read, feed);
}

// How an input is named in messages.
std::string Shown(const Source& source) {
  return source.Seekable() ? "\"" + std::string(source.ShownName()) + "\""
                           : std::string(source.ShownName());
}

std::string NoStepBlocks(const Source& source, std::optional<std::int64_t> start,
                         const std::optional<StepBlocks>& found) {
  std::string message = Shown(source) + " holds no step blocks";
  if (start) message += " from line " + std::to_string(*start) + " on";
  if (start && found) {
    message += ": they start at line " + std::to_string(found->start_line) + " (" +
               found->block.mode_line + ", " + found->block.dwell_line + ")";
  } else {
    message +=
        ": it does not end with a line followed by a step block (M3 or M4 and a port in two "
        "digits, then G04P and a dwell)";
  }
  return message;
}

// The blocks from the start line given, or from the earliest one found;
// nothing when the input holds no blocks from there.
std::optional<StepBlocks> BlocksToRemove(const std::optional<StepBlocks>& found,
                                         std::optional<std::int64_t> start) {
  if (!start || !found) return found;
  const std::int64_t skipped = *start - found->start_line;
  if (skipped < 0 || skipped % 3 != 0 || skipped / 3 >= found->block_count) return std::nullopt;
  StepBlocks blocks = *found;
  blocks.start_line = *start;
  blocks.block_count -= skipped / 3;
  return blocks;
}

// The input's bytes as passes read them: a named file again from its start,
// standard input held in memory (it may be a pipe) when `passes` says it is
// read more than once, else read as it comes.
class Rereader {
 public:
  Rereader(Source& source, std::size_t chunk, bool passes)
      : source_(source), chunk_(chunk), buffer_(ReadBuffer(chunk)) {
    holds_ = passes && !source_.Seekable();
    if (!holds_) return;
    for (;;) {
      ThrowIfStopped();
      const std::string_view piece = source_.Read(buffer_.data(), chunk_);
      if (piece.empty()) break;
      if (const std::size_t nul = FindNul(piece); nul != std::string_view::npos) {
        source_.RefuseNulByte(held_.size() + nul);
      }
      held_.append(piece);
    }
  }

  // The next piece; empty at the end.
  std::string_view Read() {
    ThrowIfStopped();
    if (holds_) {
      const std::string_view piece = std::string_view(held_).substr(at_, chunk_);
      at_ += piece.size();
      return piece;
    }
    return source_.Read(buffer_.data(), chunk_);
  }

  void Rewind() {
    at_ = 0;
    if (source_.Seekable()) source_.Seek(0);
  }

  // The code page given, else of the input held in memory; an input not
  // held settles it while it is read.
  std::optional<CodePage> CodePageOf(std::optional<CodePage> given) const {
    if (given || !holds_) return given;
    return DetectCodePage(held_);
  }

  Source& source() const { return source_; }

 private:
  Source& source_;
  const std::size_t chunk_;
  std::vector<char>& buffer_;
  bool holds_ = false;
  std::string held_;
  std::size_t at_ = 0;
};

// Removes or replaces the input's step blocks. The start line must be known
// before the first line is written, and whether the blocks reach the end only
// at the end, so:
// - into a file, or to standard output that is a file of its own (cut back
//   to where it stood when a pass fails), in one pass from the start line
//   given, or else from the one that the first read suggests
//   (StreamStepFinder::Candidate), which is the earliest when the pass
//   succeeds; when it fails, the output is abandoned, a pass that writes
//   nothing finds the blocks, and a third one writes;
// - to standard output that takes nothing back (a pipe, a terminal, a file
//   that standard error writes to as well), a first pass finds the blocks
//   without writing and a second one writes.
// Standard input is read whole first, since it may be read again. Nothing is
// written when the input holds no blocks from the start line on.
class StepsConversion {
 public:
  // `written` counts the bytes that reach `sink`; `chunk` is the size of
  // every read.
  StepsConversion(Source& source, Sink& sink, const std::string& output,
                  const ConvertSettings& settings, Progress& progress, std::size_t chunk,
                  std::uint64_t& written)
      : source_(source),
        sink_(sink),
        output_(output),
        progress_(progress),
        chunk_(chunk),
        written_(written),
        code_page_(settings.code_page) {
    if (settings.start_given) start_ = StepStartLine(settings.settings.StartLineText);
    if (settings.steps == StepsAction::kReplace) new_blocks_ = settings.settings;
  }

  // The blocks removed (or replaced).
  StepBlocks Run() {
    input_.emplace(source_, chunk_, true);
    // The code page: given, or taken from the input (for a file while the
    // first pass reads it; see SettleCodePage).
    code_page_ = input_->CodePageOf(code_page_);
    if (sink_.CanTakeBack()) {
      if (const std::optional<StepBlocks> done = WriteInOnePass()) return *done;
      Rewind();
      // What the pass wrote goes at once: nothing stays written when the
      // input turns out to hold no blocks.
      sink_.Restart(output_);
      written_ = 0;
    }
    const StepBlocks blocks = FindBlocks();
    Rewind();
    return WriteFrom(blocks);
  }

 private:
  // One pass through a finder or a replacer, made at the first bytes.
  struct Pass {
    bool finds = false;                 // a finder, else a replacer
    std::optional<std::int64_t> start;  // the replacer's; empty: the first read's guess
    std::optional<StreamStepFinder> finder;
    std::optional<StreamStepReplacer> replacer;
    CodePage code_page = CodePage::kGbk936;

    void SetCodePage(CodePage cp) {
      code_page = cp;
      if (finder) finder->SetCodePage(cp);
      if (replacer) replacer->SetCodePage(cp);
    }
    std::uint64_t bytes_in() const { return replacer ? replacer->bytes_in() : finder->bytes_in(); }
  };

  // The pass from the start line given, or the one that the first read
  // suggests: its blocks, or nothing when that start line proved wrong.
  std::optional<StepBlocks> WriteInOnePass() {
    Pass pass;
    pass.start = start_;
    RunPass(pass);
    return pass.replacer->Finish();
  }

  // The pass that writes nothing: the blocks from the start line given, or
  // from the earliest one. Throws when the input holds none from there.
  StepBlocks FindBlocks() {
    Pass pass;
    pass.finds = true;
    RunPass(pass);
    const std::optional<StepBlocks> found = pass.finder->Finish();
    const std::optional<StepBlocks> blocks = BlocksToRemove(found, start_);
    if (!blocks) throw Exception(NoStepBlocks(source_, start_, found));
    return *blocks;
  }

  // The pass that writes from the start line of `blocks`, which a pass
  // before found.
  StepBlocks WriteFrom(const StepBlocks& blocks) {
    Pass pass;
    pass.start = blocks.start_line;
    RunPass(pass);
    const std::optional<StepBlocks> removed = pass.replacer->Finish();
    if (removed != blocks) {
      // The file was written to between the passes.
      throw EReadError("Cannot read " + std::string(source_.Seekable() ? "file " : "") +
                       Shown(source_) + ". " + std::string(kChangedWhileReadReason));
    }
    return *removed;
  }

  // The next piece of the input; empty at its end.
  std::string_view Read() { return input_->Read(); }

  void Rewind() { input_->Rewind(); }

  void Write(std::string_view piece) {
    sink_.Write(piece);
    written_ += piece.size();
  }

  // Reads the input through `pass`, settling the code page on the way when
  // none is known yet. A pass whose start line proved wrong stops reading:
  // a later pass writes the output.
  void RunPass(Pass& pass) {
    pass.code_page = code_page_.value_or(CodePage::kGbk936);
    if (!code_page_) {
      SettleCodePage(
          source_, pass, [this] { return Read(); },
          [this, &pass](std::string_view piece) { Feed(pass, piece); });
    }
    for (std::string_view piece = Read(); !piece.empty(); piece = Read()) {
      Feed(pass, piece);
      if (pass.replacer && pass.replacer->Failed()) break;
    }
    Begin(pass, std::string_view());
    code_page_ = pass.code_page;
    passes_read_ += pass.bytes_in();
  }

  void Feed(Pass& pass, std::string_view piece) {
    Begin(pass, piece);
    const std::size_t nul = pass.replacer ? pass.replacer->Feed(piece) : pass.finder->Feed(piece);
    if (nul != std::string_view::npos) source_.RefuseNulByte(nul);
    progress_.Advance(passes_read_ + pass.bytes_in());
  }

  // Makes the pass's finder or replacer at its first bytes, `first`.
  void Begin(Pass& pass, std::string_view first) {
    if (pass.finder || pass.replacer) return;
    if (pass.finds) {
      pass.finder.emplace(pass.code_page);
      return;
    }
    std::int64_t line = 1;
    if (pass.start) {
      line = *pass.start;
    } else {
      // The start line that the first read suggests.
      StreamStepFinder guess(pass.code_page);
      guess.Feed(first);
      line = guess.Candidate().value_or(1);
    }
    pass.replacer.emplace(
        line, new_blocks_, pass.code_page, [this](std::string_view piece) { Write(piece); },
        chunk_);
  }

  Source& source_;
  Sink& sink_;
  const std::string& output_;
  Progress& progress_;
  const std::size_t chunk_;
  std::uint64_t& written_;
  std::optional<Rereader> input_;  // made by Run; standard input is held whole
  std::optional<CodePage> code_page_;
  std::optional<std::int64_t> start_;        // given; empty: found
  std::optional<TStepSettings> new_blocks_;  // kReplace: the blocks inserted
  std::uint64_t passes_read_ = 0;            // bytes read by the passes before this one
};

// The input read once, in chunks.
class OnceReader {
 public:
  OnceReader(Source& source, std::size_t chunk)
      : source_(source), chunk_(chunk), buffer_(ReadBuffer(chunk)) {}
  std::string_view Read() {
    ThrowIfStopped();
    return source_.Read(buffer_.data(), chunk_);
  }
  Source& source() const { return source_; }

 private:
  Source& source_;
  const std::size_t chunk_;
  std::vector<char>& buffer_;
};

// Reads the whole `input` (Read, source: a Rereader or a OnceReader) through
// `reader` (Feed, SetCodePage), settling the code page on the way when
// `code_page` holds none; `stop` says whether to
// stop reading early. `code_page` then holds the one read.
template <class Input, class Reader, class Stop>
void ReadThrough(Input& input, Reader& reader, std::optional<CodePage>& code_page,
                 Progress& progress, std::uint64_t before, Stop stop) {
  struct Settled {
    Reader& reader;
    std::optional<CodePage>& code_page;
    void SetCodePage(CodePage cp) {
      code_page = cp;
      reader.SetCodePage(cp);
    }
  } settled{reader, code_page};
  const auto feed = [&](std::string_view piece) {
    const std::size_t nul = reader.Feed(piece);
    if (nul != std::string_view::npos) input.source().RefuseNulByte(nul);
    progress.Advance(before + reader.bytes_in());
  };
  const auto read = [&] { return input.Read(); };
  if (!code_page) SettleCodePage(input.source(), settled, read, feed);
  for (std::string_view piece = read(); !piece.empty() && !stop(); piece = read()) feed(piece);
  if (!code_page) code_page = CodePage::kGbk936;  // an empty or all-ASCII input
}

// The blocks removed or replaced where the rules put them: one pass that
// writes, into a file or standard output that can be cut back (cut back
// when the input fails); to standard output that takes nothing back, a pass
// that writes nothing first. Nothing is written when the input's blocks do
// not stand where the rules put them.
class RuleStepsConversion {
 public:
  RuleStepsConversion(Source& source, Sink& sink, const std::string& output,
                      const ConvertSettings& settings, Progress& progress, std::size_t chunk,
                      std::uint64_t& written)
      : input_(source, chunk, !sink.CanTakeBack()),
        sink_(sink),
        output_(output),
        settings_(settings),
        progress_(progress),
        chunk_(chunk),
        written_(written),
        code_page_(input_.CodePageOf(settings.code_page)) {
    if (!settings.start_given) settings_.settings.StartLineText = "1";
    if (settings.steps == StepsAction::kReplace) new_blocks_ = settings.settings;
  }

  void Run() {
    if (sink_.CanTakeBack()) {
      const RuleStepsResult result = Pass(true);
      if (!result.ok()) {
        sink_.Restart(output_);
        throw Exception(Mismatch(result));
      }
      Note(result);
      return;
    }
    const RuleStepsResult found = Pass(false);
    if (!found.ok()) throw Exception(Mismatch(found));
    input_.Rewind();
    const RuleStepsResult written = Pass(true);
    if (!written.ok() || written.blocks != found.blocks) {
      throw EReadError("Cannot read " + std::string(input_.source().Seekable() ? "file " : "") +
                       Shown(input_.source()) + ". " + std::string(kChangedWhileReadReason));
    }
    Note(written);
  }

 private:
  RuleStepsResult Pass(bool writes) {
    // The old blocks are read from the first one as it stands (the port,
    // contact and dwell they were written with need not be given), or are
    // those of the settings given.
    StreamRuleStepReplacer replacer(
        settings_.settings, !settings_.blocks_given, settings_.rules, new_blocks_,
        code_page_.value_or(CodePage::kGbk936),
        [this, writes](std::string_view piece) {
          if (!writes) return;
          sink_.Write(piece);
          written_ += piece.size();
        },
        chunk_);
    ReadThrough(input_, replacer, code_page_, progress_, read_before_,
                [&replacer] { return replacer.Failed(); });
    read_before_ += replacer.bytes_in();
    return replacer.Finish();
  }

  // Names a kept line that reads like a step block's line: the file may
  // have been converted with rules that put more blocks.
  void Note(const RuleStepsResult& result) const {
    if (!result.kept_step_like || !settings_.note) return;
    settings_.note(Shown(input_.source()) + ": line " + std::to_string(*result.kept_step_like) +
                   " reads like a step block's line but stands where the rules put no block, so "
                   "it was kept as a line of the program (was the file converted with other "
                   "rules?)");
  }

  std::string Mismatch(const RuleStepsResult& result) const {
    std::string message = Shown(input_.source()) +
                          " does not hold the step blocks where the rules put them: line " +
                          std::to_string(*result.mismatch_line) + " should be ";
    if (!result.expected.empty()) return message + Quoted(result.expected);
    message += result.block_line == 0 ? std::string("the first line")
                                      : "line " + std::to_string(result.block_line + 1);
    message += " of a step block";
    const std::vector<std::string>& lines = settings_.rules.BlockLines;
    if (!lines.empty()) {
      message += " of the block lines";
      for (std::size_t i = 0; i < lines.size(); ++i) message += (i ? ", " : " ") + Quoted(lines[i]);
    } else {
      message += " (M3 or M4 and a port in two digits, then G04P and a dwell)";
    }
    return message;
  }

  static std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

  Rereader input_;
  Sink& sink_;
  const std::string& output_;
  ConvertSettings settings_;
  Progress& progress_;
  const std::size_t chunk_;
  std::uint64_t& written_;
  std::optional<CodePage> code_page_;
  std::optional<TStepSettings> new_blocks_;  // kReplace: the blocks inserted
  std::uint64_t read_before_ = 0;            // bytes read by the passes before this one
};

}  // namespace

std::optional<StepBlocks> ConvertFile(const std::string& input, const std::string& output,
                                      const ConvertSettings& settings, Progress& progress,
                                      CommitBatch* batch, const StandardStreams& streams) {
  ThrowIfStopped();
  std::optional<Source> source;
  source.emplace(input, streams);  // opened first: a missing input creates no output
  if (batch != nullptr && source->Info() != nullptr && batch->Replaces(*source->Info())) {
    // The input is the output of a file that waits in the batch (the run's
    // names are checked before it starts, but files may change meanwhile):
    // it is read as committed.
    source.reset();
    batch->Complete();
    source.emplace(input, streams);
  }
  if (settings.steps != StepsAction::kInsert) {
    Sink sink(output, streams);
    // To standard output that takes nothing back each byte is read twice.
    std::optional<std::uint64_t> size = source->size();
    if (size && !sink.CanTakeBack()) *size *= 2;
    // (Into a file, the rare second and third passes show no more progress.)
    progress.Start(source->ShownName(), size);
    std::optional<StepBlocks> blocks;  // none where the rules put the blocks
    try {
      std::uint64_t written = 0;
      const std::size_t chunk = ChunkFor(source->size(), settings.chunk_size);
      if (settings.rules.Any()) {
        RuleStepsConversion(*source, sink, output, settings, progress, chunk, written).Run();
      } else {
        blocks = StepsConversion(*source, sink, output, settings, progress, chunk, written).Run();
      }
      source.reset();
      sink.Commit(batch, output, written);
    } catch (const Exception&) {
      progress.Finish(false);
      if (source) source->ThrowIfChanged();
      throw;
    } catch (...) {
      progress.Finish(false);
      throw;
    }
    progress.Finish(true);
    return blocks;
  }
  Sink sink(output, streams);
  progress.Start(source->ShownName(), source->size());
  try {
    const std::size_t chunk = ChunkFor(source->size(), settings.chunk_size);
    std::uint64_t written = 0;
    StreamConverter converter(
        settings.settings, settings.rules, settings.code_page.value_or(CodePage::kGbk936),
        [&sink, &written](std::string_view piece) {
          sink.Write(piece);
          written += piece.size();
        },
        chunk);
    std::vector<char>& buffer = ReadBuffer(chunk);
    const auto read = [&]() {
      ThrowIfStopped();
      return source->Read(buffer.data(), chunk);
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
  } catch (const Exception&) {
    progress.Finish(false);
    if (source) source->ThrowIfChanged();
    throw;
  } catch (...) {
    progress.Finish(false);
    throw;
  }
  progress.Finish(true);
  return std::nullopt;
}

std::uint64_t CheckFile(const std::string& input, const ConvertSettings& settings,
                        Progress& progress, const std::function<void(std::string_view)>& report,
                        const StandardStreams& streams) {
  ThrowIfStopped();
  Source source(input, streams);
  progress.Start(source.ShownName(), source.size());
  std::uint64_t count = 0;
  std::string lines;  // warnings not yet reported
  const auto flush = [&] {
    if (lines.empty()) return;
    progress.Clear();  // standard output may be the terminal of the progress line
    report(lines);
    lines.clear();
  };
  try {
    const std::size_t chunk = ChunkFor(source.size(), settings.chunk_size);
    OnceReader reader(source, chunk);
    std::optional<CodePage> code_page = settings.code_page;
    StreamStepChecker checker(settings.settings, settings.rules,
                              code_page.value_or(CodePage::kGbk936),
                              [&](const StepWarning& warning) {
                                ++count;
                                lines += input;
                                lines += ':';
                                lines += std::to_string(warning.line);
                                lines += ": warning: ";
                                lines.append(StepWarningText(warning.kind));
                                lines += " [";
                                lines.append(StepWarningName(warning.kind));
                                lines += "]\n";
                                if (lines.size() >= (std::size_t{64} << 10)) flush();
                              });
    ReadThrough(reader, checker, code_page, progress, 0, [] { return false; });
    checker.Finish();
  } catch (...) {
    flush();
    progress.Finish(false);
    throw;
  }
  flush();
  progress.Finish(true);
  return count;
}

std::string FailureMessage(const kvt7::Exception& failure) {
  if (const auto* write = dynamic_cast<const EWriteError*>(&failure)) {
    if (!write->detail().empty()) return std::string(write->detail());
  }
  return failure.what();
}

}  // namespace kvt7::cli

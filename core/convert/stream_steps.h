// Step blocks (see step_blocks.h) in a stream of any length, in constant
// memory: the earliest start line found, and the blocks removed or replaced
// by new ones, with the lines read by the break rule of a code page, as
// loading the same bytes into the working text reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/convert/single_step.h"
#include "core/convert/step_blocks.h"
#include "core/text/code_page.h"

namespace kvt7 {

// Finds the earliest start line of step blocks as the stream goes: for each
// of the three positions a line can have in a run of blocks (its number
// modulo 3) it keeps the run of equal blocks that ends at the latest line,
// with the line where that run starts. A block that differs, or a line pair
// that is no block, ends the run of its position; the next block starts a
// new run there. At the end, the run of the last line's position, if it ends
// there, is the answer: the same as FindStepBlocks on the loaded text.
class StreamStepFinder {
 public:
  explicit StreamStepFinder(CodePage cp);
  ~StreamStepFinder();
  StreamStepFinder(const StreamStepFinder&) = delete;
  StreamStepFinder& operator=(const StreamStepFinder&) = delete;

  // Reads the next chunk. Returns the offset in the whole input of a NUL byte
  // when the chunk holds one (the chunk is then not read and the input must
  // be refused), otherwise npos.
  std::size_t Feed(std::string_view chunk);

  // Takes the bytes still to come in another code page; sound while every
  // byte fed so far was below 0x80 (see StreamConverter::SetCodePage).
  void SetCodePage(CodePage cp);

  // A guess at the start line from the lines read so far: what Finish would
  // give if the input ended after the last line that ended; else the start
  // of the earliest run of equal blocks that reaches one of the last three
  // lines; else nothing.
  std::optional<std::int64_t> Candidate() const;

  // Ends the input: the step blocks from the earliest start line, or nothing.
  std::optional<StepBlocks> Finish();

  std::uint64_t bytes_in() const { return bytes_in_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t bytes_in_ = 0;
};

// Removes the step blocks from a known start line on, and with settings puts
// new blocks after the same lines: the output is the working text that
// results from loading the input, removing its blocks from the start line and
// replacing the text with the result, and then, with settings, processing it
// with them from the same start line. The input's blocks are checked as they
// pass: Finish says whether the input held step blocks from the start line
// on, and when it did not, the output is no removal and must be abandoned.
//
// Started at a StreamStepFinder's Candidate() for a beginning of the input,
// a replacer that succeeds has removed the blocks from the earliest start
// line: the candidate is the start of a run of equal blocks, which no block
// before it continues, and the success shows that the run reaches the end.
class StreamStepReplacer {
 public:
  using Output = std::function<void(std::string_view)>;
  static constexpr std::size_t kDefaultBufferSize = std::size_t{256} << 10;

  // `start_line`: the first line followed by a block (below 1: line 1).
  // `settings`: the new blocks (their start line is ignored: it is
  // `start_line`), or nothing to remove only.
  StreamStepReplacer(std::int64_t start_line, const std::optional<TStepSettings>& settings,
                     CodePage cp, Output output, std::size_t buffer_size = kDefaultBufferSize);
  ~StreamStepReplacer();
  StreamStepReplacer(const StreamStepReplacer&) = delete;
  StreamStepReplacer& operator=(const StreamStepReplacer&) = delete;

  // As StreamStepFinder::Feed and SetCodePage.
  std::size_t Feed(std::string_view chunk);
  void SetCodePage(CodePage cp);

  // True once a line that should be a block's line is not, or a block
  // differs from the first: the input does not hold step blocks from the
  // start line on, whatever follows.
  bool Failed() const;

  // Ends the input and flushes the output: the blocks that were removed, or
  // nothing when the input did not hold step blocks from the start line on.
  std::optional<StepBlocks> Finish();

  std::uint64_t bytes_in() const { return bytes_in_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t bytes_in_ = 0;
};

}  // namespace kvt7

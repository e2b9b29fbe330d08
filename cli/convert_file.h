// The conversion of one input into one output, streamed through a fixed
// buffer by the core's StreamConverter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/console.h"

#include "cli/command_line.h"
#include "core/convert/single_step.h"
#include "core/convert/step_blocks.h"
#include "core/text/code_page.h"

namespace kvt7 {
class CommitBatch;
class Exception;
}  // namespace kvt7

namespace kvt7::cli {

class Progress;

struct ConvertSettings {
  TStepSettings settings;
  // Empty: taken from the input by the load rule (core/text/encoding_detect.h).
  std::optional<CodePage> code_page;
  std::size_t chunk_size = 0;  // bytes read at a time and size of the output buffer
  StepsAction steps = StepsAction::kInsert;
  bool start_given = false;  // kRemove, kReplace: from settings.StartLineText, else found
  // Where the blocks go and what they say. With any rule, kRemove and
  // kReplace take the blocks where the rules put them, from the start line
  // given or line 1.
  TStepRules rules = {};
  // kRemove by rule: the blocks are those that `settings` write (else the
  // first one is read as it stands, and the others must be the same).
  bool blocks_given = false;
  // Notes on what a conversion did that the user should know (a sentence,
  // without the program's name); none: not given.
  std::function<void(std::string_view)> note = {};
};

// The settings of a conversion as the command line gives them.
inline ConvertSettings SettingsOf(const Options& options) {
  return {options.settings,    options.code_page, options.chunk_size,  options.steps,
          options.start_given, options.rules,     options.blocks_given};
}

// What the name "-" reads and writes: the program's standard input and
// output (console.h) unless a caller gives its own, as the tests do to run
// the conversion in their own process on bytes in memory.
struct StandardStreams {
  // Reads up to `capacity` bytes; `got` is 0 at the end of the input.
  std::function<IoStatus(char* buffer, std::size_t capacity, std::size_t& got, std::string& reason)>
      read = ReadStandardInput;
  // Writes some of `bytes`; `done` bytes were written.
  std::function<IoStatus(std::string_view bytes, std::size_t& done, std::string& reason)> write =
      WriteStandardOutput;
  // The size of the input when it is known in advance (a regular file).
  std::function<std::optional<std::uint64_t>()> input_size = StandardInputSize;
  // Where the output stands when what is written can be taken back, and the
  // taking back (see StandardOutputMark).
  std::function<std::optional<std::uint64_t>()> output_mark = StandardOutputMark;
  std::function<bool(std::uint64_t mark)> take_back_output = TakeBackStandardOutput;
};

// Thrown when a stop was requested (see InstallStopHandlers in console.h) during a
// conversion; the output was then abandoned.
class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "interrupted"; }
};

// Converts `input` ("-": standard input) into `output` ("-": standard
// output). An output file is written under a temporary name in its folder
// and takes the place of the target only when the conversion is complete, so
// that a failure leaves the target as it was; the input may be the output
// itself. Fails with the core's failures (kvt7::Exception): the input cannot
// be opened or read, holds a NUL byte, or the output cannot be created or
// written. With a `batch`, an output file is handed to it once written and
// committed with others (its failures then go to the batch's handler).
//
// With StepsAction::kRemove or kReplace the input's step blocks are removed
// or replaced from the start line given, or from the earliest one, which is
// found on the way (into a file in one pass, and a second when the start
// line that the first read suggests was not the earliest; to standard output
// in two, the first without writing; standard input is held in memory); the
// blocks are returned. An input that holds no step blocks from the start line
// on fails with a kvt7::Exception, and nothing is written, also to standard
// output.
//
// `settings.chunk_size` is the size of every read and of the output buffer
// (the program's own, or a job loop's caller's: RunConsole), and `streams`
// what "-" stands for.
std::optional<StepBlocks> ConvertFile(const std::string& input, const std::string& output,
                                      const ConvertSettings& settings, Progress& progress,
                                      CommitBatch* batch = nullptr,
                                      const StandardStreams& streams = {});

// Checks `input` ("-": standard input) with the settings and rules of a
// conversion (core/convert/step_check.h) and writes nothing: each warning
// goes to `report` as a line "NAME:LINE: warning: TEXT [KIND]" (NAME the
// input as given), in the order of the lines, a text of many lines at a
// time. Returns the number of warnings. Fails as ConvertFile fails to read.
std::uint64_t CheckFile(const std::string& input, const ConvertSettings& settings,
                        Progress& progress, const std::function<void(std::string_view)>& report,
                        const StandardStreams& streams = {});

// The message the converter shows for a failure: its what(), except that a
// write failure names the file (or standard output) and the system's reason.
std::string FailureMessage(const kvt7::Exception& failure);

}  // namespace kvt7::cli

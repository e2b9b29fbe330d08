// The conversion of one input into one output, streamed through a fixed
// buffer by the core's StreamConverter.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "core/convert/single_step.h"
#include "core/convert/step_blocks.h"
#include "core/text/code_page.h"

namespace kvt7 {
class CommitBatch;
}

namespace kvt7::cli {

class Progress;

struct ConvertSettings {
  TStepSettings settings;
  // Empty: taken from the input by the load rule (core/text/encoding_detect.h).
  std::optional<CodePage> code_page;
  std::size_t chunk_size = 0;  // bytes read at a time and size of the output buffer
  StepsAction steps = StepsAction::kInsert;
  bool start_given = false;  // kRemove, kReplace: from settings.StartLineText, else found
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
std::optional<StepBlocks> ConvertFile(const std::string& input, const std::string& output,
                                      const ConvertSettings& settings, Progress& progress,
                                      CommitBatch* batch = nullptr);

// Whether the file `name` lies directly in `folder` (the same folder by any
// path to it); false when either is missing.
bool IsInFolder(const std::string& name, const std::string& folder);

}  // namespace kvt7::cli

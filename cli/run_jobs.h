// The converter's run, everything of the program but its entry: the command
// line read, the jobs planned from it and checked against the files (a clash
// refuses the whole run before anything is written), each input converted in
// turn (several outputs committed in groups by a CommitBatch), every failure
// reported and the run going on with the next input, the start line found
// reported for a removal or replacement, and a stop request ending the run
// with every output abandoned. The program's main hands its arguments to
// RunProgram; tests call RunJobs with a console of their own, so that they
// run the loop the program runs and read what it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/convert_file.h"

namespace kvt7::cli {

// What a run writes its texts to and what "-" stands for: the process's
// standard streams and stop requests (console.h) unless a caller gives its
// own. The questions about standard error are asked only when a conversion
// starts (on Windows, asking whether the console takes control codes
// switches them on).
struct RunConsole {
  std::function<void(std::string_view text)> out = WriteOut;
  std::function<void(std::string_view text)> error = WriteError;
  std::function<bool()> error_is_terminal = StandardErrorIsTerminal;
  std::function<bool()> error_takes_control_codes = StandardErrorTakesControlCodes;
  StandardStreams streams;
  // Called once the jobs are checked, before the first input is read: from
  // then on a stop request (StopRequested) stops the run.
  std::function<void()> take_stop_requests = InstallStopHandlers;
  // The exit status of a stopped run, once every output was abandoned.
  std::function<int()> end_stopped_run = EndStoppedRun;
  // Bytes read at a time and the size of the output buffer; 0: the
  // program's own (kDefaultChunkSize). Small ones put the edges of the reads
  // inside lines and characters.
  std::size_t chunk_size = 0;
};

// What the program's environment says: whether standard input is a
// terminal, and AXIS_PROGRESS_BAR.
Environment ProgramEnvironment();

// Runs the converter on `args` (the arguments after the program's name) and
// returns its exit status: 0 when every input was converted (or for --help
// and --version), 1 when one failed or the run was refused, 2 for a usage
// error, 3 when --check found warnings; a stopped run returns what
// `console.end_stopped_run` gives.
int RunJobs(std::span<const std::string_view> args, const Environment& environment,
            const RunConsole& console);

// The program: its standard streams prepared (PrepareStandardStreams), then
// RunJobs with its own environment and console.
int RunProgram(std::span<const std::string_view> args);

}  // namespace kvt7::cli

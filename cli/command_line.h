// The converter's command line: its options, their checks, the help text and
// the list of inputs with the outputs they go to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/code_page.h"
#include "core/convert/single_step.h"
#include "core/convert/step_rules.h"

namespace kvt7::cli {

inline constexpr std::string_view kProgramName = "kvt7step-cli";

// Bytes read at a time, and the size of the converter's output buffer.
inline constexpr std::size_t kDefaultChunkSize = std::size_t{256} << 10;

enum class ProgressMode : std::uint8_t {
  kAuto,    // a progress line when standard error is a terminal and the input is large
  kNone,    // nothing
  kFilter,  // FILTER_PROGRESS=N lines on standard error
};

enum class OutputMode : std::uint8_t {
  kSingle,   // one input to standard output or to the file named by -o
  kInPlace,  // each input replaced by its conversion
  kSuffix,   // each input to a new file named with the suffix
  kFolder,   // each input under its own name (and the suffix, if any) in the output folder
};

// What is done to each input's step blocks.
enum class StepsAction : std::uint8_t {
  kInsert,   // the conversion: a block after every line from the start line on
  kRemove,   // --remove-steps: the blocks of an earlier conversion removed
  kReplace,  // --replace-steps: those blocks replaced by blocks of the settings
};

struct Options {
  // Filled as the window fills them: PortIndex = port - 1, ContactIndex 0
  // (normally open) or 1, the start line as typed, the dwell normalised.
  TStepSettings settings;
  // Where the blocks go and what they say (--skip, --only, --end, --every,
  // --block-delete, --block-line); TStepRules{}: after every line from the
  // start line, the plain block.
  TStepRules rules;
  // --check: each input's warnings on standard output instead of a
  // conversion; nothing is written.
  bool check = false;
  StepsAction steps = StepsAction::kInsert;
  bool start_given = false;  // --start was given (else kRemove and kReplace find it)
  // kRemove by rule: --port, --contact or --dwell was given, and the blocks
  // are those that `settings` write (else read from the first one).
  bool blocks_given = false;
  std::optional<CodePage> code_page;  // empty: taken from each input (auto)
  std::vector<std::string> inputs;    // "-" is standard input
  OutputMode output_mode = OutputMode::kSingle;
  std::string output = "-";  // kSingle: "-" for standard output, or a file name
  std::string suffix;        // kSuffix; kFolder: may be empty
  std::string output_dir;    // kFolder
  ProgressMode progress = ProgressMode::kAuto;
  // Bytes read at a time and the size of the output buffer: the program's
  // own; a caller of the job loop may give smaller ones (RunConsole).
  std::size_t chunk_size = kDefaultChunkSize;
  // --stats: the program's figures as JSON on standard output instead of a
  // conversion; the rapid rate in mm/min and the time per stop in seconds.
  bool stats = false;
  double rapid_rate = 5000;
  double stop_time = 0;
};

enum class Action : std::uint8_t { kConvert, kHelp, kVersion, kUsageError };

struct CommandLine {
  Action action = Action::kConvert;
  Options options;    // kConvert: complete and checked
  std::string error;  // kUsageError: what is wrong, one line
};

// What the meaning of a command line depends on besides its arguments.
struct Environment {
  // Without a FILE, standard input is read when it is not a terminal; on a
  // terminal that is a usage error.
  bool stdin_is_terminal = true;
  // AXIS_PROGRESS_BAR=1: the program runs as a controller's input filter, so
  // --progress auto gives FILTER_PROGRESS=N lines.
  bool axis_progress_bar = false;
};

// What an option's value is, for its completion.
enum class ValueKind : std::uint8_t {
  kNone,    // a switch: no value
  kText,    // any text: nothing to offer
  kNumber,  // a number: `words` are the usual ones
  kFile,    // a file name
  kFolder,  // a folder's name
  kChoice,  // one of `words`, and nothing else
  kList,    // one or more of `words`, separated by commas (a word ending in ':'
            // takes a number after it)
};

// An option as the parser reads it: the one table that the parser, its
// checks and the bash completion (completion.h) all take it from.
struct OptionForm {
  std::string_view long_name;  // without "--"
  char short_name = 0;         // 0 when none
  ValueKind value = ValueKind::kNone;
  std::span<const std::string_view> words;  // kChoice, kNumber
  bool repeatable = false;                  // each value given is kept, in order
};
std::vector<OptionForm> OptionTable();

// Reads the arguments that follow the program's name. --help and --version
// win over everything else; otherwise the first mistake is reported.
CommandLine ParseCommandLine(std::span<const std::string_view> args,
                             const Environment& environment = {});

std::string HelpText();
std::string VersionText();

// `file` with `suffix` put before the extension of its last component:
// "dir/part.nc" and "_step" give "dir/part_step.nc"; a name without an
// extension (or a hidden name such as ".nc") gets the suffix at its end.
std::string SuffixedName(std::string_view file, std::string_view suffix);

struct Job {
  std::string input;   // "-" for standard input
  std::string output;  // "-" for standard output
};

// The last component of `file`: "dir/part.nc" gives "part.nc".
std::string_view BaseName(std::string_view file);

// One job per input, in the order given.
std::vector<Job> PlanJobs(const Options& options);

}  // namespace kvt7::cli

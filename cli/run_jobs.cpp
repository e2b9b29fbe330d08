#include "cli/run_jobs.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/job_check.h"
#include "cli/program_stats.h"
#include "cli/progress.h"
#include "core/files/commit_batch.h"
#include "core/files/errors.h"

namespace kvt7::cli {

namespace {

// A message on standard error, after the program's name.
void Complain(const RunConsole& console, std::string_view message) {
  console.error(std::string(kProgramName) + ": " + std::string(message) + "\n");
}

// The start line that was found, and what was done from it.
std::string FoundReport(const Job& job, const StepBlocks& blocks, StepsAction steps) {
  const std::string name =
      job.input == "-" ? std::string("standard input") : "\"" + job.input + "\"";
  return name + ": the step blocks " + blocks.block.mode_line + ", " + blocks.block.dwell_line +
         " start at line " + std::to_string(blocks.start_line) + "; " +
         std::to_string(blocks.block_count) + " of them " +
         (steps == StepsAction::kRemove ? "removed" : "replaced");
}

// Converts the jobs in turn; the run's exit status.
int ConvertEach(const std::vector<Job>& jobs, const Options& options, Progress& progress,
                const RunConsole& console) {
  ConvertSettings settings = SettingsOf(options);
  settings.note = [&console](std::string_view note) { Complain(console, note); };
  int status = 0;
  // Several output files are committed in groups: each stays old or new and
  // is on the disk when the run ends, without a wait for the disk per file.
  std::optional<CommitBatch> batch;
  if (jobs.size() > 1) {
    batch.emplace([&status, &console](const std::string&, const Exception& e) {
      Complain(console, FailureMessage(e));
      status = 1;
    });
  }
  for (std::size_t i = 0; i <= jobs.size(); ++i) {
    try {
      if (i == jobs.size()) {
        if (batch) batch->Complete();
        break;
      }
      const Job& job = jobs[i];
      const std::optional<StepBlocks> blocks = ConvertFile(
          job.input, job.output, settings, progress, batch ? &*batch : nullptr, console.streams);
      if (blocks && !options.start_given) {
        Complain(console, FoundReport(job, *blocks, options.steps));
      }
    } catch (const Interrupted&) {
      // Every output was abandoned (also those waiting in the batch, which
      // stay as they were).
      batch.reset();
      return console.end_stopped_run();
    } catch (const Exception& e) {
      Complain(console, FailureMessage(e));
      status = 1;
    } catch (const std::bad_alloc&) {
      Complain(console, "Out of memory");
      status = 1;
    } catch (const std::exception& e) {
      Complain(console, e.what());
      status = 1;
    }
  }
  return status;
}

// Checks each input in turn: 0 without warnings, 3 with some, 1 when an
// input failed.
int CheckEach(const Options& options, Progress& progress, const RunConsole& console) {
  const ConvertSettings settings = SettingsOf(options);
  bool failed = false;
  std::uint64_t warnings = 0;
  for (const std::string& input : options.inputs) {
    try {
      warnings += CheckFile(input, settings, progress, console.out, console.streams);
    } catch (const Interrupted&) {
      return console.end_stopped_run();
    } catch (const Exception& e) {
      Complain(console, FailureMessage(e));
      failed = true;
    } catch (const std::bad_alloc&) {
      Complain(console, "Out of memory");
      failed = true;
    } catch (const std::exception& e) {
      Complain(console, e.what());
      failed = true;
    }
  }
  if (failed) return 1;
  return warnings > 0 ? 3 : 0;
}

// --stats: the figures of the one input on standard output.
int WriteStats(const Options& options, const RunConsole& console) {
  try {
    const std::string text = ProgramStatsJson(options.inputs.front(), options, console.streams);
    std::string_view json = text;
    while (!json.empty()) {
      std::size_t done = 0;
      std::string reason;
      switch (console.streams.write(json, done, reason)) {
        case IoStatus::kDone:
          json.remove_prefix(done);
          break;
        case IoStatus::kInterrupted:
          break;
        case IoStatus::kFailed:
          Complain(console, "Cannot write standard output. " + reason);
          return 1;
      }
    }
    return 0;
  } catch (const Exception& e) {
    Complain(console, FailureMessage(e));
  } catch (const std::bad_alloc&) {
    Complain(console, "Out of memory");
  } catch (const std::exception& e) {
    Complain(console, e.what());
  }
  return 1;
}

// The jobs of `options` planned, checked against the files and converted.
int Convert(const Options& options, const RunConsole& console) {
  Progress progress(
      options.progress, console.error_is_terminal(),
      [&console](std::string_view text) { console.error(text); },
      console.error_takes_control_codes());
  if (options.check) {
    // Nothing is written: no output can clash with an input.
    console.take_stop_requests();
    return CheckEach(options, progress, console);
  }
  const std::vector<Job> jobs = PlanJobs(options);
  // A clash refuses the whole run before anything is written.
  const std::vector<std::string> clashes = CheckJobs(jobs, options.output_mode);
  for (const std::string& clash : clashes) Complain(console, clash);
  if (!clashes.empty()) return 1;
  console.take_stop_requests();
  return ConvertEach(jobs, options, progress, console);
}

}  // namespace

Environment ProgramEnvironment() {
  Environment environment;
  environment.stdin_is_terminal = StandardInputIsTerminal();
  const char* axis_progress_bar = std::getenv("AXIS_PROGRESS_BAR");
  environment.axis_progress_bar =
      axis_progress_bar != nullptr && std::string_view(axis_progress_bar) == "1";
  return environment;
}

int RunJobs(std::span<const std::string_view> args, const Environment& environment,
            const RunConsole& console) {
  CommandLine command_line = ParseCommandLine(args, environment);
  if (console.chunk_size != 0) command_line.options.chunk_size = console.chunk_size;
  switch (command_line.action) {
    case Action::kHelp:
      console.out(HelpText());
      return 0;
    case Action::kVersion:
      console.out(VersionText());
      return 0;
    case Action::kUsageError:
      Complain(console, command_line.error);
      console.error("Try '" + std::string(kProgramName) + " --help' for more information.\n");
      return 2;
    case Action::kConvert:
      break;
  }
  if (command_line.options.stats) return WriteStats(command_line.options, console);
  return Convert(command_line.options, console);
}

int RunProgram(std::span<const std::string_view> args) {
  PrepareStandardStreams();
  return RunJobs(args, ProgramEnvironment(), RunConsole());
}

}  // namespace kvt7::cli

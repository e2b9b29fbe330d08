// kvt7step-cli: the single-step conversion on the command line.
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/convert_file.h"
#include "cli/job_check.h"
#include "cli/progress.h"
#include "core/files/commit_batch.h"
#include "core/files/errors.h"

#ifdef _WIN32
#include "core/files/win32_text.h"
#endif

namespace {

using namespace kvt7::cli;

void Complain(std::string_view message) {
  WriteError(std::string(kProgramName) + ": " + std::string(message) + "\n");
}

int Run(const std::vector<std::string_view>& args) {
  PrepareStandardStreams();
  Environment environment;
  environment.stdin_is_terminal = StandardInputIsTerminal();
  const char* axis_progress_bar = std::getenv("AXIS_PROGRESS_BAR");
  environment.axis_progress_bar =
      axis_progress_bar != nullptr && std::string_view(axis_progress_bar) == "1";
  const CommandLine command_line = ParseCommandLine(args, environment);
  switch (command_line.action) {
    case Action::kHelp:
      WriteOut(HelpText());
      return 0;
    case Action::kVersion:
      WriteOut(VersionText());
      return 0;
    case Action::kUsageError:
      Complain(command_line.error);
      WriteError("Try '" + std::string(kProgramName) + " --help' for more information.\n");
      return 2;
    case Action::kConvert:
      break;
  }

  const Options& options = command_line.options;
  const ConvertSettings settings = SettingsOf(options);
  Progress progress(
      options.progress, StandardErrorIsTerminal(), [](std::string_view text) { WriteError(text); },
      StandardErrorTakesControlCodes());
  const std::vector<Job> jobs = PlanJobs(options);
  // A clash refuses the whole run before anything is written.
  const std::vector<std::string> clashes = CheckJobs(jobs, options.output_mode);
  for (const std::string& clash : clashes) Complain(clash);
  if (!clashes.empty()) return 1;
  InstallStopHandlers();
  int status = 0;
  // Several output files are committed in groups: each stays old or new and
  // is on the disk when the run ends, without a wait for the disk per file.
  std::optional<kvt7::CommitBatch> batch;
  if (jobs.size() > 1) {
    batch.emplace([&status](const std::string&, const kvt7::Exception& e) {
      Complain(FailureMessage(e));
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
      const std::optional<kvt7::StepBlocks> blocks =
          ConvertFile(job.input, job.output, settings, progress, batch ? &*batch : nullptr);
      if (blocks && !options.start_given) {
        // The start line that was found, and what was done from it.
        const std::string name =
            job.input == "-" ? std::string("standard input") : "\"" + job.input + "\"";
        Complain(name + ": the step blocks " + blocks->block.mode_line + ", " +
                 blocks->block.dwell_line + " start at line " + std::to_string(blocks->start_line) +
                 "; " + std::to_string(blocks->block_count) + " of them " +
                 (options.steps == StepsAction::kRemove ? "removed" : "replaced"));
      }
    } catch (const Interrupted&) {
      // Every output was abandoned (also those waiting in the batch, which
      // stay as they were).
      batch.reset();
      return EndStoppedRun();
    } catch (const kvt7::Exception& e) {
      Complain(FailureMessage(e));
      status = 1;
    } catch (const std::bad_alloc&) {
      Complain("Out of memory");
      status = 1;
    } catch (const std::exception& e) {
      Complain(e.what());
      status = 1;
    }
  }
  return status;
}

}  // namespace

#ifdef _WIN32
// The arguments as UTF-16, so that any file name arrives whatever the ANSI
// code page; the program holds them as UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> utf8;
  for (int i = 1; i < argc; ++i) utf8.push_back(kvt7::win32::Narrow(argv[i]));
  return Run(std::vector<std::string_view>(utf8.begin(), utf8.end()));
}
#else
int main(int argc, char** argv) {
  return Run(std::vector<std::string_view>(argv + 1, argv + argc));
}
#endif

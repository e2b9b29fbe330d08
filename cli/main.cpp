// kvt7step-cli: the single-step conversion on the command line.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/convert_file.h"
#include "cli/progress.h"
#include "core/errors.h"

namespace {

using namespace kvt7::cli;

void WriteTo(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void Complain(std::string_view message) {
  WriteTo(stderr, std::string(kProgramName) + ": " + std::string(message) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  Environment environment;
  environment.stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
  const char* axis_progress_bar = std::getenv("AXIS_PROGRESS_BAR");
  environment.axis_progress_bar =
      axis_progress_bar != nullptr && std::string_view(axis_progress_bar) == "1";
  const CommandLine command_line = ParseCommandLine(args, environment);
  switch (command_line.action) {
    case Action::kHelp:
      WriteTo(stdout, HelpText());
      return 0;
    case Action::kVersion:
      WriteTo(stdout, VersionText());
      return 0;
    case Action::kUsageError:
      Complain(command_line.error);
      WriteTo(stderr, "Try '" + std::string(kProgramName) + " --help' for more information.\n");
      return 2;
    case Action::kConvert:
      break;
  }

  const Options& options = command_line.options;
  const ConvertSettings settings{options.settings, options.code_page, options.chunk_size};
  Progress progress(options.progress, ::isatty(STDERR_FILENO) == 1,
                    [](std::string_view text) { WriteTo(stderr, text); });
  InstallStopHandlers();
  int status = 0;
  for (const Job& job : PlanJobs(options)) {
    try {
      if (options.output_mode == OutputMode::kFolder && options.suffix.empty() &&
          IsInFolder(job.input, options.output_dir)) {
        throw kvt7::Exception("refusing to replace \"" + job.input +
                              "\" by its conversion: it is in the output folder; add --suffix");
      }
      ConvertFile(job.input, job.output, settings, progress);
    } catch (const Interrupted&) {
      // Every output was abandoned; end as the signal would have.
      const int signal_number = StopSignal();
      std::signal(signal_number, SIG_DFL);
      std::raise(signal_number);
      return 128 + signal_number;
    } catch (const kvt7::Exception& e) {
      Complain(e.what());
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

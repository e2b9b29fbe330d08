// kvt7step-cli: the single-step conversion on the command line.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/convert_file.h"
#include "cli/progress.h"
#include "core/commit_batch.h"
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
  const CommandLine command_line = ParseCommandLine(args);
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
  const std::vector<Job> jobs = PlanJobs(options);
  // Several output files are committed in groups: each stays old or new and
  // is on the disk when the run ends, without a wait for the disk per file.
  std::optional<kvt7::CommitBatch> batch;
  if (jobs.size() > 1) {
    batch.emplace([&status](const std::string&, const kvt7::Exception& e) {
      Complain(e.what());
      status = 1;
    });
  }
  for (std::size_t i = 0; i <= jobs.size(); ++i) {
    try {
      if (i == jobs.size()) {
        if (batch) batch->Complete();
        break;
      }
      ConvertFile(jobs[i].input, jobs[i].output, settings, progress, batch ? &*batch : nullptr);
    } catch (const Interrupted&) {
      // Every output was abandoned (also those waiting in the batch, which
      // stay as they were); end as the signal would have.
      batch.reset();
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

// The converter's job loop run in the test's own process, as the program
// runs it. The tests that sweep chunk sizes, settings and inputs use this
// instead of starting a process per case (cli_process.h); a few runs of the
// real program show that it does the same. For tests that link kvt7cli.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_jobs.h"

namespace kvt7::testing {

// What a run in this process ended with.
struct InProcess {
  std::string out;    // what reached standard output ("-")
  std::string error;  // standard error: empty on success
  int exit_code = -1;
};

// How a run in this process reads and writes besides its arguments.
struct InProcessRun {
  // Standard output a file of its own that can be cut back (else a pipe:
  // nothing written can be taken back).
  bool seekable_out = false;
  // If given, set to the bytes of standard input read before the first output.
  std::size_t* read_before_output = nullptr;
  // Bytes read at a time and the size of the output buffer (0: the program's).
  std::size_t chunk_size = 0;
  // AXIS_PROGRESS_BAR=1 in the program's environment.
  bool axis_progress_bar = false;
};

// The job loop on `args`, standard input `input` (not a terminal), standard
// error no terminal, standard output as `how` says.
inline InProcess RunInProcess(const std::vector<std::string>& args, const std::string& input = {},
                              const InProcessRun& how = {}) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  cli::Environment environment;
  environment.stdin_is_terminal = false;
  environment.axis_progress_bar = how.axis_progress_bar;
  InProcess run;
  std::size_t read = 0;
  cli::RunConsole console;
  console.chunk_size = how.chunk_size;
  console.out = [&](std::string_view text) { run.out.append(text); };
  console.error = [&](std::string_view text) { run.error.append(text); };
  console.error_is_terminal = [] { return false; };
  console.error_takes_control_codes = [] { return false; };
  console.take_stop_requests = [] {};
  console.end_stopped_run = [] { return 1; };
  cli::StandardStreams& streams = console.streams;
  streams.read = [&](char* buffer, std::size_t capacity, std::size_t& got, std::string&) {
    got = std::min(capacity, input.size() - read);
    std::copy_n(input.data() + read, got, buffer);
    read += got;
    return cli::IoStatus::kDone;
  };
  streams.write = [&](std::string_view bytes, std::size_t& done, std::string&) {
    if (how.read_before_output != nullptr && run.out.empty()) *how.read_before_output = read;
    run.out.append(bytes);
    done = bytes.size();
    return cli::IoStatus::kDone;
  };
  streams.input_size = [] { return std::optional<std::uint64_t>(); };
  if (how.seekable_out) {
    streams.output_mark = [&] { return std::optional<std::uint64_t>(run.out.size()); };
    streams.take_back_output = [&](std::uint64_t mark) {
      run.out.resize(static_cast<std::size_t>(mark));
      return true;
    };
  } else {
    streams.output_mark = [] { return std::optional<std::uint64_t>(); };  // a pipe
  }
  run.exit_code = cli::RunJobs(views, environment, console);
  return run;
}

}  // namespace kvt7::testing

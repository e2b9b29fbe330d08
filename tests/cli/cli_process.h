// Runs the real kvt7step-cli program in a child process, with its standard
// input fed from a file or a pipe and its standard output and error kept.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kvt7::testing {

struct CliResult {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string out, err;
};

struct CliInput {
  std::optional<std::string> file;  // standard input read from this file
  std::optional<std::string> pipe;  // or these bytes through a pipe
  std::string stdout_file;          // standard output to this file instead of being kept
  bool as_ordinary_user = false;    // a root parent runs the program as the user nobody
  bool terminal = false;            // standard input is a terminal (a pseudo-terminal)
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program
};

class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const CliInput& input) {
    std::signal(SIGPIPE, SIG_IGN);  // the feeding thread may write to a closed pipe
    out_name_ = dir_.File("stdout");
    err_name_ = dir_.File("stderr");
    const int out = ::open(
        input.stdout_file.empty() ? out_name_.c_str() : input.stdout_file.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(err_name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int in = -1;
    int feed = -1;
    if (input.file) {
      in = ::open(input.file->c_str(), O_RDONLY | O_CLOEXEC);
    } else if (input.pipe) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) == 0) {
        in = ends[0];
        feed = ends[1];
      }
    } else if (input.terminal) {
      terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (terminal_ >= 0 && ::grantpt(terminal_) == 0 && ::unlockpt(terminal_) == 0) {
        in = ::open(::ptsname(terminal_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      }
    } else {
      in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    if (out < 0 || err < 0 || in < 0) std::abort();

    std::vector<std::string> argv_strings{KVT7_CLI_PATH};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_strings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      std::signal(SIGPIPE, SIG_DFL);
      for (const auto& [name, value] : input.environment) ::setenv(name.c_str(), value.c_str(), 1);
      if (input.as_ordinary_user && ::geteuid() == 0 &&
          (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(126);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    if (feed >= 0) {
      feeder_ = std::thread([feed, bytes = *input.pipe] {
        std::size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = ::write(feed, bytes.data() + done, bytes.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        ::close(feed);
      });
    }
  }

  ~CliProcess() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t pid() const { return pid_; }

  CliResult Wait() {
    CliResult result;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (terminal_ >= 0) ::close(terminal_);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = ReadFile(out_name_);
    result.err = ReadFile(err_name_);
    return result;
  }

 private:
  TempDir dir_;
  std::string out_name_, err_name_;
  pid_t pid_ = -1;
  bool waited_ = false;
  std::thread feeder_;
  int terminal_ = -1;  // the pseudo-terminal's master side
};

inline CliResult RunCli(const std::vector<std::string>& args, const CliInput& input = {}) {
  CliProcess process(args, input);
  return process.Wait();
}

}  // namespace kvt7::testing

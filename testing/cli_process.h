// Runs the real kvt7step-cli program in a child process, with its standard
// input fed from a file or a pipe and its standard output and error kept.
// Every start is counted per test: a test that starts more than
// kMaxProcessesPerTest fails (under wine each start costs a good part of a
// second; sweeps over many cases run the converter's code in the test's own
// process), and each test that started any prints its count.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/test_support.h"

namespace kvt7::testing {

inline constexpr int kMaxProcessesPerTest = 20;

// Counts the programs started by the running test and prints the count at its
// end.
class ProcessCounter : public ::testing::EmptyTestEventListener {
 public:
  // The counter, registered with GoogleTest at the first start.
  static ProcessCounter& Get() {
    static ProcessCounter* counter = [] {
      auto* made = new ProcessCounter;
      ::testing::UnitTest::GetInstance()->listeners().Append(made);  // which then owns it
      return made;
    }();
    return *counter;
  }

  // Counts a start; fails the running test beyond kMaxProcessesPerTest.
  void Started() {
    if (++started_ == kMaxProcessesPerTest + 1) {
      ADD_FAILURE() << "this test starts more than " << kMaxProcessesPerTest
                    << " programs: run sweeps over many cases in the test's process";
    }
  }

  void OnTestStart(const ::testing::TestInfo&) override { started_ = 0; }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (started_ == 0) return;
    std::printf("[ programs ] %s.%s started %d\n", test.test_suite_name(), test.name(), started_);
    std::fflush(stdout);
  }

 private:
  int started_ = 0;
};

struct CliResult {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it, or 0
  std::string out;
  std::string err;        // as text: on Windows decoded from the ANSI code page into UTF-8
  std::string err_bytes;  // the bytes written to standard error
};

struct CliInput {
  std::optional<std::string> file;  // standard input read from this file
  std::optional<std::string> pipe;  // or these bytes through a pipe
  std::string stdout_file;          // standard output to this file instead of being kept
  // How stdout_file is opened: emptied (> file), appended to (>> file), or
  // read and written from its start (1<> file).
  enum class Open : std::uint8_t { kTruncate, kAppend, kReadWrite } stdout_open = Open::kTruncate;
  // POSIX: the largest file the program may write (RLIMIT_FSIZE; 0: no limit),
  // so that a program that writes without end is stopped by SIGXFSZ.
  std::uint64_t file_size_limit = 0;
  bool as_ordinary_user = false;  // a root parent runs the program as the user nobody
  bool stdout_pipe = false;       // Windows: standard output kept through a pipe
  bool terminal = false;          // standard input is a terminal (a pseudo-terminal)
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program
};

#ifdef _WIN32

// A command line that the C runtime splits back into `args`.
inline std::wstring QuotedArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const CliInput& input) {
    ProcessCounter::Get().Started();
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto open = [&](const std::string& name, DWORD access, DWORD disposition) {
      return ::CreateFileW(win32::SystemPath(name).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    out_name_ = dir_.File("stdout");
    err_name_ = dir_.File("stderr");
    HANDLE out = INVALID_HANDLE_VALUE;
    HANDLE out_read = INVALID_HANDLE_VALUE;
    if (input.stdout_pipe) {
      if (!::CreatePipe(&out_read, &out, &inherit, 0)) std::abort();
      ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    } else if (input.stdout_file.empty() || input.stdout_open == CliInput::Open::kTruncate) {
      out = open(input.stdout_file.empty() ? out_name_ : input.stdout_file, GENERIC_WRITE,
                 CREATE_ALWAYS);
    } else if (input.stdout_open == CliInput::Open::kAppend) {
      out = open(input.stdout_file, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS);
    } else {
      out = open(input.stdout_file, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    }
    const HANDLE err = open(err_name_, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE feed = INVALID_HANDLE_VALUE;
    if (input.file) {
      in = open(*input.file, GENERIC_READ, OPEN_EXISTING);
    } else if (input.pipe) {
      if (!::CreatePipe(&in, &feed, &inherit, 0)) std::abort();
      ::SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
    } else {
      in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr);
    }
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
      std::abort();
    }

    const std::wstring program = win32::SystemPath(KVT7_CLI_PATH);
    std::wstring command_line = QuotedArgument(program);
    for (const std::string& arg : args) command_line += L" " + QuotedArgument(win32::Widen(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION created{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                          CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &created)) {
      std::abort();
    }
    process_ = created.hProcess;
    pid_ = created.dwProcessId;
    ::CloseHandle(created.hThread);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (feed != INVALID_HANDLE_VALUE) {
      feeder_ = std::thread([feed, bytes = *input.pipe] {
        std::size_t done = 0;
        while (done < bytes.size()) {
          DWORD n = 0;
          if (!::WriteFile(feed, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                           nullptr) ||
              n == 0) {
            break;
          }
          done += n;
        }
        ::CloseHandle(feed);
      });
    }
    if (out_read != INVALID_HANDLE_VALUE) {
      piped_ = true;
      reader_ = std::thread([this, out_read] {
        char buffer[65536];
        DWORD n = 0;
        while (::ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) {
          piped_out_.append(buffer, n);
        }
        ::CloseHandle(out_read);
      });
    }
  }

  ~CliProcess() {
    if (process_ != nullptr && !waited_) {
      ::TerminateProcess(process_, 99);
      Wait();
    }
    if (process_ != nullptr) ::CloseHandle(process_);
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  unsigned long pid() const { return pid_; }
  HANDLE process() const { return process_; }

  CliResult Wait() {
    CliResult result;
    ::WaitForSingleObject(process_, INFINITE);
    waited_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (reader_.joinable()) reader_.join();
    DWORD code = 0;
    if (::GetExitCodeProcess(process_, &code)) result.exit_code = static_cast<int>(code);
    result.out = piped_ ? piped_out_ : ReadFile(out_name_);
    result.err_bytes = ReadFile(err_name_);
    const int size = static_cast<int>(result.err_bytes.size());
    std::wstring wide(result.err_bytes.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_ACP, 0, result.err_bytes.data(), size, wide.data(), size)));
    result.err = win32::Narrow(wide);
    return result;
  }

 private:
  TempDir dir_;
  std::string out_name_, err_name_;
  HANDLE process_ = nullptr;
  unsigned long pid_ = 0;
  bool waited_ = false;
  bool piped_ = false;
  std::thread feeder_, reader_;
  std::string piped_out_;
};

#else

class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& args, const CliInput& input) {
    ProcessCounter::Get().Started();
    std::signal(SIGPIPE, SIG_IGN);  // the feeding thread may write to a closed pipe
    out_name_ = dir_.File("stdout");
    err_name_ = dir_.File("stderr");
    int out_flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    if (!input.stdout_file.empty() && input.stdout_open == CliInput::Open::kAppend) {
      out_flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    } else if (!input.stdout_file.empty() && input.stdout_open == CliInput::Open::kReadWrite) {
      out_flags = O_RDWR | O_CREAT | O_CLOEXEC;
    }
    const int out = ::open(
        input.stdout_file.empty() ? out_name_.c_str() : input.stdout_file.c_str(), out_flags, 0644);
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
      if (input.file_size_limit != 0) {
        const rlimit limit{input.file_size_limit, input.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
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
    result.err_bytes = result.err;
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

#endif

inline CliResult RunCli(const std::vector<std::string>& args, const CliInput& input = {}) {
  CliProcess process(args, input);
  return process.Wait();
}

}  // namespace kvt7::testing

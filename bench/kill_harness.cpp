// Kills an export with SIGKILL at random moments and checks what it leaves:
// after each kill the target must hold exactly its old bytes or exactly the
// new ones, and the folder should hold nothing else (a temporary file left
// behind is counted as a leftover).
//
//   kill_harness --front cli-in-place|cli-output|cli-batch|window --kills N
//                [--sizes MB,MB,...] [--folder DIR] [--cli PATH]
//                [--child PATH] [--random-start N] [--no-new-files]
//
// cli-in-place: kvt7step-cli --in-place PART; cli-output: kvt7step-cli IN -o
// OUT, OUT existing in every other round and absent in the others;
// cli-batch: kvt7step-cli --in-place on 20 copies of the program (each file
// must be old or new; some old and some new is allowed); window:
// window_export_child (Open, Process, Export over the opened file). One
// uninterrupted run per size first gives the new bytes and the run's length;
// each kill then falls at a uniformly random moment of a run (for the window:
// of its export, after the child reports that Open and Process are done).
// A run that ends before its kill is counted apart and not as a kill.
//
// --no-new-files (root only; window): the front end runs as the user nobody,
// who owns the target but may not write its folder, so that the window
// rewrites the target in place. A kill there may leave the new program's
// beginning followed by the rest of the old one (counted apart, as "in
// place"); anything else is corrupt.
//
// Prints kills, old, new, corrupt, leftovers; the exit status is 1 when a
// target was corrupt, a leftover had the target's name, or more than one
// kill in ten left something behind; 77 when --no-new-files is given without
// root.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/gcode_sample.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kill_harness: %s\n", what.c_str());
  std::exit(2);
}

struct Options {
  std::string front;
  int kills = 10;
  std::vector<int> sizes{1, 10, 50};
  fs::path folder = fs::temp_directory_path();
  std::string cli = "build/bench/cli/kvt7step-cli";
  std::string child = "build/bench/bench/window_export_child";
  unsigned random_start = std::random_device{}();
  bool no_new_files = false;
};

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Whether `now` is `new_bytes`' beginning followed by the rest of `old_bytes`
// (a rewrite in place cut short), and neither of them whole.
bool NewBeginningOldRest(const std::string& now, const std::string& old_bytes,
                         const std::string& new_bytes) {
  if (now.size() > old_bytes.size()) {
    return now.size() < new_bytes.size() && new_bytes.compare(0, now.size(), now) == 0;
  }
  if (now.size() != old_bytes.size()) return false;
  std::size_t prefix = 0;  // now's bytes that are new_bytes' beginning
  while (prefix < now.size() && prefix < new_bytes.size() && now[prefix] == new_bytes[prefix]) {
    ++prefix;
  }
  std::size_t rest = now.size();  // from here on now is old_bytes
  while (rest > 0 && now[rest - 1] == old_bytes[rest - 1]) --rest;
  return rest <= prefix;
}

// A running front end.
struct Run {
  pid_t pid = -1;
  int out = -1;  // its standard output (window: "ready")
};

Run Start(const std::vector<std::string>& args, bool as_nobody) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) Fail("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ::dup2(ends[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    if (as_nobody &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  return {pid, ends[0]};
}

// Waits for "ready" from the child; false when it ended first.
bool AwaitReady(const Run& run) {
  char c;
  std::string line;
  while (::read(run.out, &c, 1) == 1) {
    if (c == '\n') return line == "ready";
    line += c;
  }
  return false;
}

int Finish(Run& run) {
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  ::close(run.out);
  return status;
}

struct Case {
  int megabytes;
  fs::path source;        // the program, kept aside
  std::string old_bytes;  // the target before the export
  std::string new_bytes;  // the target after it
  double seconds = 0;     // a whole run (window: its export)
};

class Harness {
 public:
  explicit Harness(Options options)
      : o_(std::move(options)),
        random_(o_.random_start),
        root_(o_.folder / ("kvt7kill." + std::to_string(::getpid()))),
        work_(root_ / "work") {
    fs::create_directories(root_ / "source");
    fs::create_directories(work_);
  }
  ~Harness() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // cli-batch: kvt7step-cli --in-place on kBatchFiles copies of the program.
  static constexpr int kBatchFiles = 20;
  int Targets() const { return o_.front == "cli-batch" ? kBatchFiles : 1; }
  std::string TargetName(int i = 0) const {
    if (o_.front == "cli-batch") return "part" + std::to_string(i) + ".nc";
    return o_.front == "cli-output" ? "out.nc" : "part.nc";
  }
  fs::path Target(int i = 0) const { return work_ / TargetName(i); }
  bool IsTarget(const fs::path& name) const {
    for (int i = 0; i < Targets(); ++i) {
      if (name == TargetName(i)) return true;
    }
    return false;
  }

  std::vector<std::string> Args(const Case& c) const {
    if (o_.front == "cli-in-place") return {o_.cli, "--in-place", Target().string()};
    if (o_.front == "cli-batch") {
      std::vector<std::string> args{o_.cli, "--in-place"};
      for (int i = 0; i < Targets(); ++i) args.push_back(Target(i).string());
      return args;
    }
    if (o_.front == "cli-output") return {o_.cli, c.source.string(), "-o", Target().string()};
    return {o_.child, Target().string()};
  }

  // Puts the target in its old state and empties the folder otherwise.
  void Reset(const Case& c, bool target_exists) {
    for (const auto& e : fs::directory_iterator(work_)) fs::remove(e.path());
    for (int i = 0; target_exists && i < Targets(); ++i) {
      WriteAll(Target(i), c.old_bytes);
      // Nobody's file in root's folder: no new file can be made beside it.
      if (o_.no_new_files && ::chown(Target(i).c_str(), kNobody, kNogroup) != 0) Fail("chown");
    }
  }

  Case Prepare(int megabytes) {
    Case c{megabytes, root_ / "source" / (std::to_string(megabytes) + "MB.nc"), {}, {}};
    {
      std::ofstream out(c.source, std::ios::binary);
      kvt7::bench::MakeGcodeLike(
          static_cast<std::size_t>(megabytes) * 1000000, [&out](const std::string& piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
          });
    }
    c.old_bytes = o_.front == "cli-output" ? "old\r\n" : ReadAll(c.source);
    std::vector<double> times;
    for (int i = 0; i < 2; ++i) {
      Reset(c, true);
      const auto start = Clock::now();
      Run run = Start(Args(c), o_.no_new_files);
      auto from = start;
      if (o_.front == "window") {
        if (!AwaitReady(run)) Fail("the window child did not get ready");
        from = Clock::now();
      }
      const int status = Finish(run);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("an uninterrupted run failed");
      times.push_back(std::chrono::duration<double>(Clock::now() - from).count());
    }
    c.seconds = std::min(times[0], times[1]);
    c.new_bytes = ReadAll(Target());
    if (c.new_bytes == c.old_bytes) Fail("the export does not change the target");
    return c;
  }

  int Go() {
    std::vector<Case> cases;
    for (const int mb : o_.sizes) cases.push_back(Prepare(mb));
    struct statfs info {};
    ::statfs(work_.c_str(), &info);
    const char* type = info.f_type == 0xEF53       ? "ext4"
                       : info.f_type == 0x01021994 ? "tmpfs"
                                                   : "other";
    std::printf("kill_harness: %s%s, %d kills wanted, folder %s (%s), random start %u\n",
                o_.front.c_str(), o_.no_new_files ? " in a folder that takes no new file" : "",
                o_.kills, o_.folder.c_str(), type, o_.random_start);
    for (const Case& c : cases) {
      std::printf("  %d MB: a run takes %.3f s%s\n", c.megabytes, c.seconds,
                  o_.front == "window" ? " (the export)" : "");
    }
    int kills = 0, old_count = 0, new_count = 0, corrupt = 0, leftovers = 0, finished = 0;
    int leftover_with_target_name = 0, round = 0, mixed = 0, in_place = 0;
    while (kills < o_.kills && round < o_.kills * 3) {
      const Case& c = cases[static_cast<std::size_t>(round) % cases.size()];
      const bool target_exists = o_.front != "cli-output" || round % 2 == 0;
      ++round;
      Reset(c, target_exists);
      std::uniform_real_distribution<double> moment(0.0, c.seconds);
      const auto delay = std::chrono::duration<double>(moment(random_));
      Run run = Start(Args(c), o_.no_new_files);
      if (o_.front == "window" && !AwaitReady(run)) Fail("the window child did not get ready");
      std::this_thread::sleep_for(delay);
      int status = 0;
      const bool ended = ::waitpid(run.pid, &status, WNOHANG) == run.pid;
      if (!ended) ::kill(run.pid, SIGKILL);
      if (!ended)
        status = Finish(run);
      else
        ::close(run.out);
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      // Every target old or new; a batch counts as old (new) when all its
      // files are, else as mixed, which is allowed there.
      bool is_old = true, is_new = true, torn = false, cut_short = false;
      for (int i = 0; i < Targets(); ++i) {
        std::optional<std::string> now;
        if (fs::exists(Target(i))) now = ReadAll(Target(i));
        const bool old_i = target_exists ? now == c.old_bytes : !now.has_value();
        const bool new_i = now == c.new_bytes;
        is_old = is_old && old_i;
        is_new = is_new && new_i;
        if (!old_i && !new_i && o_.no_new_files && now &&
            NewBeginningOldRest(*now, c.old_bytes, c.new_bytes)) {
          cut_short = true;
        } else if (!old_i && !new_i) {
          torn = true;
          if (!target_exists && now.has_value()) ++leftover_with_target_name;
        }
      }
      int left = 0;
      for (const auto& e : fs::directory_iterator(work_)) {
        if (!IsTarget(e.path().filename())) ++left;
      }
      if (!killed) {
        ++finished;
        if (!is_new || left != 0) ++corrupt;  // a whole run must deliver
        continue;
      }
      ++kills;
      if (torn)
        ++corrupt;
      else if (cut_short)
        ++in_place;
      else if (is_old)
        ++old_count;
      else if (is_new)
        ++new_count;
      else
        ++mixed;
      if (left != 0) ++leftovers;
    }
    std::printf("  kills %d, old %d, new %d, corrupt %d, leftovers %d", kills, old_count, new_count,
                corrupt, leftovers);
    if (Targets() > 1) std::printf(", some files old and some new %d", mixed);
    if (o_.no_new_files) std::printf(", the new beginning and the old rest %d", in_place);
    std::printf(" (runs that ended before their kill: %d)\n", finished);
    if (leftover_with_target_name != 0) {
      std::printf("  FAILED: %d partial files under the target's name\n",
                  leftover_with_target_name);
    }
    const bool ok = corrupt == 0 && leftover_with_target_name == 0 &&
                    leftovers * 10 <= std::max(kills, 10) && kills == o_.kills;
    std::printf("  %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
  }

 private:
  Options o_;
  std::mt19937 random_;
  fs::path root_, work_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (arg == "--no-new-files") {
      o.no_new_files = true;
      --i;  // takes no value
      continue;
    }
    if (i + 1 == argc) Fail("no value after " + std::string(arg));
    const std::string value = argv[i + 1];
    if (arg == "--front")
      o.front = value;
    else if (arg == "--kills")
      o.kills = std::atoi(value.c_str());
    else if (arg == "--folder")
      o.folder = value;
    else if (arg == "--cli")
      o.cli = value;
    else if (arg == "--child")
      o.child = value;
    else if (arg == "--random-start")
      o.random_start = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else if (arg == "--sizes") {
      o.sizes.clear();
      for (std::size_t at = 0; at < value.size();) {
        o.sizes.push_back(std::atoi(value.c_str() + at));
        const std::size_t comma = value.find(',', at);
        at = comma == std::string::npos ? value.size() : comma + 1;
      }
    } else {
      Fail("unknown option " + std::string(arg));
    }
  }
  if (o.front != "cli-in-place" && o.front != "cli-output" && o.front != "window" &&
      o.front != "cli-batch") {
    std::fputs(
        "usage: kill_harness --front cli-in-place|cli-output|cli-batch|window --kills N "
        "[--sizes MB,...] [--folder DIR] [--cli PATH] [--child PATH] [--random-start N]\n",
        stderr);
    return 2;
  }
  if (o.no_new_files && o.front != "window") {
    std::fputs("kill_harness: --no-new-files is for the window; the converter refuses there\n",
               stderr);
    return 2;
  }
  if (o.no_new_files && ::geteuid() != 0) {
    std::puts("kill_harness: --no-new-files needs root (skipped)");
    return 77;
  }
  return Harness(std::move(o)).Go();
}

// The conversion by rule next to the plain conversion, through the core's
// streaming API as the converter drives it: a file read in chunks of 256 KiB
// with read(), converted, and written with write() into a file (by default on
// the tmpfs /dev/shm), the runs taking turns. Timed, each run: the plain
// conversion; the conversion with --skip idle --only motion --every 3; the
// removal of those blocks by the same rules (StreamRuleStepReplacer) from
// the text so processed (which must give the input back, every line ended
// by CR LF). Prints the median and best seconds of each, the median
// processor time (user and system), and the ratios to the plain conversion
// (target for the rules: at most 1.5 in time).
//
// Then the conversion of the window's Process, the text loaded as the window
// loads it and converted whole in memory (ConvertToSingleStep), plain and by
// the same rules, taking turns; the window's Process then also splits the
// result into rows, the same work with rules or without.
//   rules_bench INPUT [OUTPUT_FOLDER [RUNS]]   defaults: /dev/shm, 7 runs
// INPUT: a part program, such as one from gcode_gen.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/whole_file.h"
#include "core/convert/rule_steps.h"
#include "core/convert/single_step.h"
#include "core/convert/stream_convert.h"
#include "core/document/working_text.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunk = std::size_t{256} << 10;

[[noreturn]] void Die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// The input read in chunks and the output written as pieces come.
class Files {
 public:
  Files(const std::string& input, const std::string& output)
      : in_(::open(input.c_str(), O_RDONLY | O_CLOEXEC)),
        out_(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (in_ < 0) Die(input);
    if (out_ < 0) Die(output);
    buffer_.resize(kChunk);
  }
  ~Files() {
    ::close(in_);
    if (::close(out_) != 0) Die("close");
  }
  std::string_view Read() {
    const ssize_t got = ::read(in_, buffer_.data(), kChunk);
    if (got < 0) Die("read");
    return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
  }
  void Write(std::string_view bytes) {
    written_ += bytes.size();
    while (!bytes.empty()) {
      const ssize_t n = ::write(out_, bytes.data(), bytes.size());
      if (n <= 0) Die("write");
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  std::uint64_t written() const { return written_; }

 private:
  int in_, out_;
  std::vector<char> buffer_;
  std::uint64_t written_ = 0;
};

std::uint64_t Convert(const std::string& input, const std::string& output,
                      const kvt7::TStepSettings& settings, const kvt7::TStepRules& rules) {
  Files files(input, output);
  kvt7::StreamConverter converter(settings, rules, kvt7::CodePage::kGbk936,
                                  [&files](std::string_view piece) { files.Write(piece); });
  for (std::string_view chunk = files.Read(); !chunk.empty(); chunk = files.Read()) {
    if (converter.Feed(chunk) != std::string_view::npos) Die("NUL byte in " + input);
  }
  converter.Finish();
  return files.written();
}

std::uint64_t Remove(const std::string& input, const std::string& output,
                     const kvt7::TStepSettings& settings, const kvt7::TStepRules& rules) {
  Files files(input, output);
  kvt7::StreamRuleStepReplacer remover(settings, false, rules, std::nullopt,
                                       kvt7::CodePage::kGbk936,
                                       [&files](std::string_view piece) { files.Write(piece); });
  for (std::string_view chunk = files.Read(); !chunk.empty(); chunk = files.Read()) {
    if (remover.Feed(chunk) != std::string_view::npos) Die("NUL byte in " + input);
  }
  if (!remover.Finish().ok()) {
    std::fprintf(stderr, "rules_bench: the removal failed on %s\n", input.c_str());
    std::exit(1);
  }
  return files.written();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool SameFiles(const std::string& a, const std::string& b) {
  const std::string command = "cmp -s '" + a + "' '" + b + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: rules_bench INPUT [OUTPUT_FOLDER [RUNS]]\n", stderr);
    return 2;
  }
  const std::string input = argv[1];
  const std::string folder = argc > 2 ? argv[2] : "/dev/shm";
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  struct stat st {};
  if (::stat(input.c_str(), &st) != 0) Die(input);

  const kvt7::TStepSettings settings;
  kvt7::TStepRules rules;
  rules.SkipIdle();
  rules.OnlyMotion = true;
  rules.Every = 3;
  const std::string plain_out = folder + "/rules_bench-plain.nc";
  const std::string ruled_out = folder + "/rules_bench-rules.nc";
  const std::string processed = folder + "/rules_bench-processed.nc";
  const std::string removed_out = folder + "/rules_bench-removed.nc";
  const std::string crlf_out = folder + "/rules_bench-crlf.nc";

  // The text processed by the rules, which the removal reads, and the input
  // with every line ended by CR LF, which the removal must give back.
  Convert(input, processed, settings, rules);
  kvt7::TStepSettings none = settings;
  none.StartLineText = "999999999";
  Convert(input, crlf_out, none, kvt7::TStepRules());

  std::vector<double> plain, ruled, removed;
  std::vector<double> plain_cpu, ruled_cpu, removed_cpu;
  std::uint64_t plain_size = 0, ruled_size = 0, removed_size = 0;
  // The processor time of this process (user and system), in seconds.
  const auto cpu = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  };
  const auto timed = [&cpu](std::vector<double>& times, std::vector<double>& cpu_times, auto work) {
    const auto start = Clock::now();
    const double cpu_start = cpu();
    const std::uint64_t size = work();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    cpu_times.push_back(cpu() - cpu_start);
    return size;
  };
  for (int run = 0; run < runs; ++run) {
    ::unlink(plain_out.c_str());
    ::unlink(ruled_out.c_str());
    ::unlink(removed_out.c_str());
    plain_size = timed(plain, plain_cpu,
                       [&] { return Convert(input, plain_out, settings, kvt7::TStepRules()); });
    ruled_size =
        timed(ruled, ruled_cpu, [&] { return Convert(input, ruled_out, settings, rules); });
    removed_size = timed(removed, removed_cpu,
                         [&] { return Remove(processed, removed_out, settings, rules); });
  }
  const bool removal_ok = SameFiles(removed_out, crlf_out);
  const bool rules_same = SameFiles(ruled_out, processed);

  std::printf("input: %s, %.1f MB; output folder %s; %d runs each, taking turns\n", input.c_str(),
              static_cast<double>(st.st_size) / 1e6, folder.c_str(), runs);
  std::printf("%-38s %9s %9s %8s %9s %8s\n", "run", "median s", "best s", "/ plain", "cpu s",
              "/ plain");
  const double base = Median(plain);
  const double cpu_base = Median(plain_cpu);
  const auto row = [&](const char* name, const std::vector<double>& t, const std::vector<double>& c,
                       std::uint64_t size) {
    std::printf("%-38s %9.3f %9.3f %8.2f %9.3f %8.2f   (%.1f MB out)\n", name, Median(t),
                *std::min_element(t.begin(), t.end()), Median(t) / base, Median(c),
                Median(c) / cpu_base, static_cast<double>(size) / 1e6);
  };
  row("plain conversion", plain, plain_cpu, plain_size);
  row("--skip idle --only motion --every 3", ruled, ruled_cpu, ruled_size);
  row("removal by the same rules", removed, removed_cpu, removed_size);
  const double ratio = Median(ruled) / base;
  std::printf("rules / plain time: %.2f   (target: at most 1.5: %s)\n", ratio,
              ratio <= 1.5 ? "met" : "MISSED");
  std::printf("removal by rules / plain conversion time: %.2f\n", Median(removed) / base);
  std::printf("the removal gives the program back: %s; the rules' output the same every run: %s\n",
              removal_ok ? "yes" : "NO", rules_same ? "yes" : "NO");

  // The window's conversion, in memory.
  kvt7::WorkingText text;
  kvt7::testing::LoadFromFileDetectingCodePage(text, input);
  std::vector<double> whole, whole_ruled;
  std::size_t whole_size = 0, whole_ruled_size = 0;
  for (int run = 0; run < runs; ++run) {
    auto start = Clock::now();
    whole_size = kvt7::ConvertToSingleStep(text, settings).size();
    whole.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    whole_ruled_size = kvt7::ConvertToSingleStep(text, settings, rules).size();
    whole_ruled.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double whole_ratio = Median(whole_ruled) / Median(whole);
  std::printf("the window's conversion in memory: plain %.3f s (%.1f MB), rules %.3f s (%.1f MB)\n",
              Median(whole), static_cast<double>(whole_size) / 1e6, Median(whole_ruled),
              static_cast<double>(whole_ruled_size) / 1e6);
  std::printf(
      "window's conversion, rules / plain time: %.2f   (target for Process: at most 1.5: %s)\n",
      whole_ratio, whole_ratio <= 1.5 ? "met" : "MISSED");

  for (const std::string* name : {&plain_out, &ruled_out, &processed, &removed_out, &crlf_out}) {
    ::unlink(name->c_str());
  }
  return removal_ok && rules_same ? 0 : 1;
}

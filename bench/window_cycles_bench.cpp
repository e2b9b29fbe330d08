// The load check of the real window: Open, Process and Export over and over on
// a part program of 1 MB (scripted dialogs, offscreen platform), printing the
// resident size after 10 and after 100 cycles and the time of each command,
// so that one sees whether memory keeps growing.
//
//   build/bench/window_cycles_bench [--cycles N] [--size BYTES] [--file PART]
//
// --file opens that file instead of a generated one. Every export is compared
// with the first; the run stops with status 1 when one differs or when a
// command shows anything other than its notice of success.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/gcode_sample.h"
#include "bench/window_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long StatusKib(std::string_view field) {
  // The proc file is opened afresh on each call, so the figure is the one at that moment.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Requiring the colon right after the name rules out longer fields with the same beginning.
    // For "VmRSS:   5120 kB" the name has 5 characters, parsing starts at index 6, and strtol
    // skips the blanks and stops before the unit, giving 5120.
    if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() &&
        line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

double Mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// Binary mode keeps CR LF pairs as they are, so comparing two results compares the exact bytes on
// disk. A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Seconds, one entry per completed cycle in each vector.
struct Times {
  std::vector<double> open, process, save;
};

// Takes a copy, so sorting leaves the caller's order alone. With an even count the upper of the
// two middle values is returned: for 100 cycles, index 50, the 51st smallest. Zero cycles give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// std::exit skips main's remaining statements, so after a failure the temporary folder and the
// last export stay on disk.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "window_cycles_bench: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 100;
  std::size_t size = std::size_t{1} << 20;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option given last without its value fails this test and ends in the usage message with
    // status 2.
    if (arg == "--cycles" && i + 1 < argc) {
      cycles = std::atoi(argv[++i]);
    } else if (arg == "--size" && i + 1 < argc) {
      size = static_cast<std::size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else if (arg == "--file" && i + 1 < argc) {
      file = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: window_cycles_bench [--cycles N] [--size BYTES] [--file PART]\n");
      return 2;
    }
  }
  // Has to precede QApplication, which picks its platform plugin while being constructed.
  kvt7::bench::UseOffscreenUnlessSet();
  QApplication qt(argc, argv);

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvt7cycles." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  if (file.empty()) {
    file = (folder / "part.nc").string();
    // The stream's scope ends with this block, which flushes and closes the part before its size
    // is read and the window opens it.
    std::ofstream out(file, std::ios::binary);
    kvt7::bench::MakeGcodeLike(size, [&out](const std::string& piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
  }
  const std::string exported = (folder / "part_step.nc").string();
  const QString in_name = QString::fromStdString(file);
  const QString out_name = QString::fromStdString(exported);

  kvt7::bench::WindowHost host;
  kvt7::ui::testing::FakeServices& fake = host.fake;
  kvt7::ui::TForm1* const form = &host.form();

  std::printf("window_cycles_bench: %d cycles of Open, Process, Export on %s (%.2f MB)\n", cycles,
              file.c_str(), static_cast<double>(std::filesystem::file_size(file)) / 1e6);
  std::printf("  resident after start: %8.1f MiB\n", Mib(StatusKib("VmRSS")));
  std::fflush(stdout);

  const QString processed = kvt7::bench::ProcessedNotice();
  const QString saved = kvt7::bench::ExportedNotice();
  const auto seconds = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  Times times;
  std::string first_export;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    // Emptying the list lets the checks below count from zero in every cycle: no box after Open,
    // one after Process, two after Export.
    fake.boxes.clear();
    fake.requests.clear();

    // The answer must be in place before the click, because click() runs the button's handler
    // before it returns.
    fake.Confirm(in_name);
    auto start = Clock::now();
    form->Button1->click();
    // Inside the timed span, so that work the command left in the event queue counts towards its
    // time.
    QCoreApplication::processEvents();
    times.open.push_back(seconds(start));
    if (!fake.boxes.empty()) Fail(qPrintable(QStringLiteral("Open showed: ") + fake.boxes[0].text));

    start = Clock::now();
    form->Button2->click();
    QCoreApplication::processEvents();
    times.process.push_back(seconds(start));
    if (fake.boxes.size() != 1 || fake.boxes[0].text != processed) Fail("Process did not finish");

    fake.Confirm(out_name);
    start = Clock::now();
    form->Button3->click();
    QCoreApplication::processEvents();
    times.save.push_back(seconds(start));
    if (fake.boxes.size() != 2 || fake.boxes[1].text != saved) Fail("Export did not finish");

    if (cycle == 1) {
      // The first export stays in memory for the rest of the run, so resident figures from here on
      // include its size once; that is a constant share, not growth.
      first_export = ReadAll(exported);
    } else if (ReadAll(exported) != first_export) {
      Fail("an export differs from the first");
    }
    // With 120 cycles this prints after 10, 50, 100 and 120.
    if (cycle == 10 || cycle == cycles || cycle % 50 == 0) {
      std::printf("  resident after %3d cycles: %8.1f MiB (peak so far %.1f MiB)\n", cycle,
                  Mib(StatusKib("VmRSS")), Mib(StatusKib("VmHWM")));
      std::fflush(stdout);
    }
  }
  std::printf("  median times: open %.3f s, process %.3f s, export %.3f s\n", Median(times.open),
              Median(times.process), Median(times.save));
  std::printf("  export: %.2f MB, the same bytes in every cycle\n",
              static_cast<double>(first_export.size()) / 1e6);

  host.Close();
  // A part passed with --file is read where it lies; only the generated part and the export are in
  // this folder.
  std::filesystem::remove_all(folder);
  return 0;
}

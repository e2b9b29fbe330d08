// Times the real window's load, processing and export of generated part
// programs of 1, 10 and 50 MB, next to a bare QPlainTextEdit::setPlainText of
// the same decoded texts, and prints the ratios and the peak memory.
//
//   build/bench/window_bench [MB ...]      (runs on the offscreen platform)
//
// Every measurement runs in a fresh process of its own, so that neither side
// finds memory that the other has already faulted in.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/gcode_sample.h"
#include "core/line_breaks.h"
#include "core/single_step.h"
#include "core/working_text.h"
#include "tests/ui/fake_services.h"
#include "ui/application.h"
#include "ui/design.h"
#include "ui/form1.h"
#include "ui/gbk_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double Seconds(F&& action) {
  const auto start = Clock::now();
  action();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Times {
  double load = 0, process = 0, save = 0;
  long peak_mib = 0;
};

// Open, Process and Export in the real window, with scripted dialogs.
Times MeasureWindow(const std::string& in, const std::string& out) {
  kvt7::ui::testing::FakeServices fake;
  kvt7::ui::TApplication application(fake.services());
  application.SetTitle(kvt7::ui::design::Title());
  std::unique_ptr<kvt7::ui::TForm1> form;
  kvt7::ui::CreateForm1(application, form);
  form->show();
  Times t;
  fake.Confirm(QString::fromStdString(in));
  t.load = Seconds([&] { form->Button1Click(); });
  t.process = Seconds([&] { form->Button2Click(); });
  fake.Confirm(QString::fromStdString(out));
  t.save = Seconds([&] { form->Button3Click(); });
  if (fake.boxes.size() != 2 || fake.boxes[1].text != QStringLiteral("文件导出成功！")) {
    std::fprintf(stderr, "window_bench: the window did not process and export\n");
    std::exit(1);
  }
  return t;
}

// The bare widget given the texts the window shows after the load and after
// processing, decoded beforehand.
Times MeasureBare(const std::string& in) {
  kvt7::WorkingText text;
  text.LoadFromFile(in);
  const QString loaded = kvt7::ui::GbkCodec::Instance().Decode(text.Text());
  const QString converted =
      kvt7::ui::GbkCodec::Instance().Decode(kvt7::ConvertToSingleStep(text, kvt7::TStepSettings{}));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(kvt7::ui::design::kWindowFontPixels);
  QPlainTextEdit bare;
  bare.setLineWrapMode(QPlainTextEdit::NoWrap);
  bare.setFont(font);
  bare.resize(426, 409);
  bare.setPlainText(kvt7::ui::design::HintLine());  // as the window starts, fonts loaded
  bare.show();
  Times t;
  t.load = Seconds([&] { bare.setPlainText(loaded); });
  t.process = Seconds([&] { bare.setPlainText(converted); });
  return t;
}

// Runs this program again as `--measure KIND IN OUT` and reads its figures.
Times MeasureInChild(const char* self, const char* kind, const std::string& in,
                     const std::string& out) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    execl(self, self, "--measure", kind, in.c_str(), out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  char buffer[256] = {};
  std::size_t got = 0;
  for (ssize_t n; (n = read(pipe_fds[0], buffer + got, sizeof buffer - 1 - got)) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Times t;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(buffer, "%lf %lf %lf", &t.load, &t.process, &t.save) != 3) {
    std::fprintf(stderr, "window_bench: a measurement failed\n");
    std::exit(1);
  }
  t.peak_mib = usage.ru_maxrss / 1024;
  return t;
}

Times Best(const Times& a, const Times& b) {
  return {std::min(a.load, b.load), std::min(a.process, b.process), std::min(a.save, b.save),
          std::max(a.peak_mib, b.peak_mib)};
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  if (argc == 5 && std::strcmp(argv[1], "--measure") == 0) {
    QApplication qt(argc, argv);
    const bool window = std::strcmp(argv[2], "window") == 0;
    const Times t = window ? MeasureWindow(argv[3], argv[4]) : MeasureBare(argv[3]);
    std::printf("%.6f %.6f %.6f\n", t.load, t.process, t.save);
    return 0;
  }

  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1, 10, 50};
  constexpr int kRuns = 3;

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvt7-window-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::printf("best of %d runs, each in a fresh process; times in seconds\n", kRuns);
  std::printf("%6s %9s %9s %6s %9s %9s %6s %9s %9s\n", "MB", "load", "bare", "ratio", "process",
              "bare", "ratio", "export", "peak MiB");
  for (const std::size_t mb : sizes) {
    const std::string in = (folder / ("in-" + std::to_string(mb) + ".nc")).string();
    const std::string out = (folder / ("out-" + std::to_string(mb) + ".nc")).string();
    {
      std::ofstream file(in, std::ios::binary);
      kvt7::bench::MakeGcodeLike(mb << 20, [&](const std::string& piece) {
        file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      });
    }
    Times window = MeasureInChild(argv[0], "window", in, out);
    Times bare = MeasureInChild(argv[0], "bare", in, out);
    for (int run = 1; run < kRuns; ++run) {
      window = Best(window, MeasureInChild(argv[0], "window", in, out));
      bare = Best(bare, MeasureInChild(argv[0], "bare", in, out));
    }
    std::printf("%6zu %9.3f %9.3f %6.2f %9.3f %9.3f %6.2f %9.3f %9ld\n", mb, window.load,
                bare.load, window.load / bare.load, window.process, bare.process,
                window.process / bare.process, window.save, window.peak_mib);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

// Times the real window's load, processing and export of generated part
// programs, next to a bare QPlainTextEdit::setPlainText of the same decoded
// texts, and prints the ratios and the peak memory; then, in the loaded text,
// keystrokes in the middle, a page down and Ctrl+End, each with its repaint;
// and the same for a part program that is one line of 64 MiB. The keys are
// measured with G-code colours on and again with them off, side by side; and
// the search for step blocks in the processed text, which the box runs once
// the text rests.
//
//   build/bench/window_bench [MB ...]      (default 1 10 100; offscreen)
//   build/bench/window_bench --no-bare 1024
//
// Every measurement runs in a fresh process of its own, so that neither side
// finds memory that the other has already faulted in.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/gcode_sample.h"
#include "core/text/line_breaks.h"
#include "core/convert/single_step.h"
#include "core/document/working_text.h"
#include "bench/window_host.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "testing/whole_file.h"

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
  double key_ms = 0, page_ms = 0, end_ms = 0;  // the window's interactive figures
  double key_median_ms = 0;
  double side_ms = 0;         // a page sideways, worst of 20
  double find_steps_ms = 0;   // the step blocks found in the processed text, in all
  double steps_first_ms = 0;  // the first turn of the event loop after Process
  double steps_slice_ms = 0;  // the longest turn after it while the box looks
  // The long work: the longest time the event loop did not turn (nothing
  // could be repainted) during Open, Process and Export, and the time from
  // an Esc pressed 300 ms into each to the command's return (-1: the command
  // had ended before).
  double gap_open_ms = 0, gap_process_ms = 0, gap_save_ms = 0;
  double stop_open_ms = -1, stop_process_ms = -1, stop_save_ms = -1;
  long peak_mib = 0;
};

// Milliseconds of each of `repeats` presses of a key on the box, each with
// the repaint that follows.
std::vector<double> KeyMs(kvt7::ui::TMemo* memo, Qt::Key key, const QString& text, int repeats,
                          Qt::KeyboardModifiers mods = Qt::NoModifier) {
  std::vector<double> ms;
  for (int i = 0; i < repeats; ++i) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    ms.push_back(1000 * Seconds([&] {
                   QApplication::sendEvent(memo, &press);
                   memo->viewport()->repaint();
                 }));
  }
  return ms;
}

double Worst(const std::vector<double>& ms) { return *std::max_element(ms.begin(), ms.end()); }

// Ctrl+End right after the load; keys in the middle of the text: typing,
// Backspace and Enter; a page down.
void MeasureKeys(kvt7::ui::TMemo* memo, Times& t) {
  memo->setFocus();
  t.end_ms = Worst(KeyMs(memo, Qt::Key_End, QString(), 1, Qt::ControlModifier));
  const std::size_t middle = memo->Lines().Text().size() / 2;
  memo->SetSelection(middle, middle);
  memo->viewport()->repaint();
  QApplication::processEvents();  // the event loop's idle moment after a click
  std::vector<double> keys = KeyMs(memo, Qt::Key_X, QStringLiteral("x"), 20);
  for (double ms : KeyMs(memo, Qt::Key_Backspace, QString(), 20)) keys.push_back(ms);
  for (double ms : KeyMs(memo, Qt::Key_Return, QStringLiteral("\r"), 5)) keys.push_back(ms);
  t.key_ms = Worst(keys);
  std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keys.size() / 2),
                   keys.end());
  t.key_median_ms = keys[keys.size() / 2];
  t.page_ms = Worst(KeyMs(memo, Qt::Key_PageDown, QString(), 20));
  memo->horizontalScrollBar()->setValue(memo->horizontalScrollBar()->maximum() / 2);
  memo->viewport()->repaint();
  std::vector<double> side;
  for (int i = 0; i < 20; ++i) {
    side.push_back(1000 * Seconds([&] {
                     memo->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
                     memo->viewport()->repaint();
                   }));
  }
  t.side_ms = Worst(side);
}

// Runs `command` with a timer that turns with the event loop; the longest
// time between two of its turns, the start and the end included, in ms.
template <class F>
double LongestGapMs(F&& command) {
  Clock::time_point last = Clock::now();
  double longest = 0;
  QTimer turns;
  turns.setInterval(1);
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });
  turns.start();
  command();
  const Clock::time_point now = Clock::now();
  return std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
}

// Runs `command` and presses Esc 300 ms after its start; the time from then
// to the command's return in ms (also when the event loop did not turn to
// take the key before the command ended), or -1 when it returned before.
// `pressed`: the key was taken while the command ran.
template <class F>
double StopMs(QWidget* window, bool& pressed, F&& command) {
  const Clock::time_point press = Clock::now() + std::chrono::milliseconds(300);
  pressed = false;
  QTimer esc_timer;
  esc_timer.setSingleShot(true);
  QObject::connect(&esc_timer, &QTimer::timeout, [&] {
    pressed = true;
    QWidget* target = QApplication::focusWidget();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target != nullptr ? target : window, &esc);
  });
  esc_timer.start(300);
  command();
  const Clock::time_point end = Clock::now();
  if (!pressed && end < press) return -1;
  return std::chrono::duration<double, std::milli>(end - press).count();
}

// Open, Process and Export in the real window, with scripted dialogs.
Times MeasureWindow(const std::string& in, const std::string& out, bool keys, bool colours) {
  kvt7::bench::WindowHost host;
  host.WaitExposed();
  kvt7::ui::testing::FakeServices& fake = host.fake;
  kvt7::ui::TForm1* const form = &host.form();
  form->Memo1->SetColoursOn(colours);
  Times t;
  fake.Confirm(QString::fromStdString(in));
  t.gap_open_ms = LongestGapMs([&] {
    t.load = Seconds([&] {
      form->Button1Click();
      form->Memo1->viewport()->repaint();
    });
  });
  if (keys) MeasureKeys(form->Memo1, t);
  fake.Confirm(QString::fromStdString(in));
  form->Button1Click();  // the file again, whatever the keys did
  t.gap_process_ms = LongestGapMs([&] { t.process = Seconds([&] { form->Button2Click(); }); });
  // The box looks for the step blocks in slices between events.
  // The first turn also runs what Process left queued (the repaint and the
  // scroll bars of the new text): the slices are the turns after it.
  for (bool first = true; form->Memo1->LookingForStepBlocks(); first = false) {
    const double ms = 1000 * Seconds([] { QApplication::processEvents(); });
    t.find_steps_ms += ms;
    if (first) {
      t.steps_first_ms = ms;
    } else {
      t.steps_slice_ms = std::max(t.steps_slice_ms, ms);
    }
  }
  if (!form->Memo1->FoundStepBlocks()) {
    std::fprintf(stderr, "window_bench: no step blocks found\n");
    std::exit(1);
  }
  fake.Confirm(QString::fromStdString(out));
  t.gap_save_ms = LongestGapMs([&] { t.save = Seconds([&] { form->Button3Click(); }); });
  if (fake.boxes.size() != 2 || fake.boxes[1].text != kvt7::bench::ExportedNotice()) {
    std::fprintf(stderr, "window_bench: the window did not process and export\n");
    std::exit(1);
  }
  return t;
}

// Open, Process and Export each stopped with Esc 300 ms after its start.
Times MeasureStops(const std::string& in, const std::string& out) {
  kvt7::bench::WindowHost host;
  host.WaitExposed();
  kvt7::ui::testing::FakeServices& fake = host.fake;
  kvt7::ui::TForm1* const form = &host.form();
  Times t;
  fake.Confirm(QString::fromStdString(in));
  form->Button1Click();
  form->Button2Click();
  // Each command again, stopped with Esc: the text and the target stay as
  // they were (compared by a hash, so that no copy adds to the peak).
  const auto hash = [&] { return std::hash<std::string_view>{}(form->Memo1->Lines().Text()); };
  const std::size_t processed = hash();
  fake.Confirm(QString::fromStdString(in));
  bool pressed = false;
  t.stop_open_ms = StopMs(form, pressed, [&] { form->Button1Click(); });
  bool kept = !pressed || hash() == processed;
  fake.Confirm(QString::fromStdString(in));
  form->Button1Click();
  const std::size_t loaded = hash();
  t.stop_process_ms = StopMs(form, pressed, [&] { form->Button2Click(); });
  kept = kept && (!pressed || hash() == loaded);
  fake.Confirm(QString::fromStdString(out + ".stopped"));
  const std::size_t boxes = fake.boxes.size();
  t.stop_save_ms = StopMs(form, pressed, [&] { form->Button3Click(); });
  if (pressed && std::filesystem::exists(out + ".stopped")) {
    // The Esc came once the flushed file was being put in place, which ends
    // the export as done: with its notice, and counted as ended before.
    kept = kept && fake.boxes.size() == boxes + 1 &&
           fake.boxes.back().text == kvt7::bench::ExportedNotice();
    t.stop_save_ms = -1;
  }
  if (!kept) {
    std::fprintf(stderr, "window_bench: a stopped command left its work behind (%g %g %g)\n",
                 t.stop_open_ms, t.stop_process_ms, t.stop_save_ms);
    std::exit(1);
  }
  std::filesystem::remove(out + ".stopped");
  return t;
}

// The bare widget given the texts the window shows after the load and after
// processing, decoded beforehand.
Times MeasureBare(const std::string& in) {
  kvt7::WorkingText text;
  kvt7::testing::LoadFromFile(text, in);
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
  char buffer[512] = {};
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
      std::sscanf(buffer, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf",
                  &t.load, &t.process, &t.save, &t.key_ms, &t.page_ms, &t.end_ms, &t.key_median_ms,
                  &t.side_ms, &t.find_steps_ms, &t.steps_first_ms, &t.steps_slice_ms,
                  &t.gap_open_ms, &t.gap_process_ms, &t.gap_save_ms, &t.stop_open_ms,
                  &t.stop_process_ms, &t.stop_save_ms) != 17) {
    std::fprintf(stderr, "window_bench: a measurement failed\n");
    std::exit(1);
  }
  t.peak_mib = usage.ru_maxrss / 1024;
  return t;
}

Times Best(const Times& a, const Times& b) {
  Times t;
  t.load = std::min(a.load, b.load);
  t.process = std::min(a.process, b.process);
  t.save = std::min(a.save, b.save);
  t.key_ms = std::min(a.key_ms, b.key_ms);
  t.key_median_ms = std::min(a.key_median_ms, b.key_median_ms);
  t.page_ms = std::min(a.page_ms, b.page_ms);
  t.end_ms = std::min(a.end_ms, b.end_ms);
  t.side_ms = std::min(a.side_ms, b.side_ms);
  t.find_steps_ms = std::min(a.find_steps_ms, b.find_steps_ms);
  t.steps_first_ms = std::min(a.steps_first_ms, b.steps_first_ms);
  t.steps_slice_ms = std::min(a.steps_slice_ms, b.steps_slice_ms);
  // The long work's figures are worst cases: the worst run counts.
  t.gap_open_ms = std::max(a.gap_open_ms, b.gap_open_ms);
  t.gap_process_ms = std::max(a.gap_process_ms, b.gap_process_ms);
  t.gap_save_ms = std::max(a.gap_save_ms, b.gap_save_ms);
  t.stop_open_ms = std::max(a.stop_open_ms, b.stop_open_ms);
  t.stop_process_ms = std::max(a.stop_process_ms, b.stop_process_ms);
  t.stop_save_ms = std::max(a.stop_save_ms, b.stop_save_ms);
  t.peak_mib = std::max(a.peak_mib, b.peak_mib);
  return t;
}

void WriteFile(const std::string& name, std::size_t bytes, bool one_line) {
  std::ofstream file(name, std::ios::binary);
  if (one_line) {
    // One line of coordinates and GBK comments, no break at all.
    const std::string piece = "X12.345 Y-6.789 (\xB5\xB6\xBE\xDF) Z0.5 F1200 ";
    for (std::size_t written = 0; written < bytes; written += piece.size()) {
      file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    return;
  }
  kvt7::bench::MakeGcodeLike(bytes, [&](const std::string& piece) {
    file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  if (argc == 5 && std::strcmp(argv[1], "--measure") == 0) {
    QApplication qt(argc, argv);
    const bool bare = std::strcmp(argv[2], "bare") == 0;
    const bool colours = std::strcmp(argv[2], "window") == 0;
    const bool stops = std::strcmp(argv[2], "stops") == 0;
    const Times t = bare    ? MeasureBare(argv[3])
                    : stops ? MeasureStops(argv[3], argv[4])
                            : MeasureWindow(argv[3], argv[4], true, colours);
    std::printf(
        "%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.3f %.3f %.3f %.3f %.3f %.3f\n",
        t.load, t.process, t.save, t.key_ms, t.page_ms, t.end_ms, t.key_median_ms, t.side_ms,
        t.find_steps_ms, t.steps_first_ms, t.steps_slice_ms, t.gap_open_ms, t.gap_process_ms,
        t.gap_save_ms, t.stop_open_ms, t.stop_process_ms, t.stop_save_ms);
    return 0;
  }

  bool bare_too = true;
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-bare") == 0) {
      bare_too = false;
    } else {
      sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
  }
  if (sizes.empty()) sizes = {1, 10, 100};
  constexpr int kRuns = 3;

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvt7-window-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::printf(
      "best of %d runs (the bare widget: one run from 100 MB on), each in a fresh process;\n"
      "times in seconds; keys in milliseconds with the repaint: typing, Backspace and Enter\n"
      "in the middle (median and worst of 45), page down (worst of 20), Ctrl+End after the load\n",
      kRuns);
  std::printf("%9s %8s %8s %6s %8s %8s %6s %7s %6s %6s %6s %8s %8s %6s\n", "input", "load", "bare",
              "ratio", "process", "bare", "ratio", "export", "key", "worst", "page", "ctrl+end",
              "peak MiB", "/text");
  struct ColourRow {
    std::string label;
    Times on, off;
  };
  std::vector<ColourRow> colour_rows;
  auto row = [&](const std::string& label, std::size_t bytes, bool one_line) {
    const std::string in = (folder / "in.nc").string();
    const std::string out = (folder / "out.nc").string();
    WriteFile(in, bytes, one_line);
    const bool bare_here = bare_too && !one_line;
    const int bare_runs = bytes >= (std::size_t{100} << 20) ? 1 : kRuns;
    Times window = MeasureInChild(argv[0], "window", in, out);
    for (int run = 1; run < kRuns; ++run)
      window = Best(window, MeasureInChild(argv[0], "window", in, out));
    Times bare;
    if (bare_here) {
      bare = MeasureInChild(argv[0], "bare", in, out);
      for (int run = 1; run < bare_runs; ++run)
        bare = Best(bare, MeasureInChild(argv[0], "bare", in, out));
    }
    const double larger_mib = static_cast<double>(std::max(std::filesystem::file_size(in),
                                                           std::filesystem::file_size(out))) /
                              (1 << 20);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf(
        "%9s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %7.3f %6.2f %6.2f %6.2f %8.2f %8ld %6.2f\n",
        label.c_str(), window.load, bare.load, ratio(window.load, bare.load), window.process,
        bare.process, ratio(window.process, bare.process), window.save, window.key_median_ms,
        window.key_ms, window.page_ms, window.end_ms, window.peak_mib,
        static_cast<double>(window.peak_mib) / larger_mib);
    std::fflush(stdout);
    Times plain = MeasureInChild(argv[0], "window-plain", in, out);
    for (int run = 1; run < kRuns; ++run)
      plain = Best(plain, MeasureInChild(argv[0], "window-plain", in, out));
    Times stops = MeasureInChild(argv[0], "stops", in, out);
    for (int run = 1; run < kRuns; ++run)
      stops = Best(stops, MeasureInChild(argv[0], "stops", in, out));
    window.stop_open_ms = stops.stop_open_ms;
    window.stop_process_ms = stops.stop_process_ms;
    window.stop_save_ms = stops.stop_save_ms;
    colour_rows.push_back({label, window, plain});
  };
  for (const std::size_t mb : sizes) row(std::to_string(mb) + " MB", mb << 20, false);
  row("64 MiB/1", std::size_t{64} << 20, true);
  std::printf(
      "\nG-code colours on and off (ms, best of %d): key median and worst, page down, Ctrl+End,\n"
      "a page sideways from the middle (worst of 20); steps: finding the step blocks in the\n"
      "processed text as the box does it, between events: in all, the first turn of the event\n"
      "loop after Process (which also runs what Process left queued), the longest turn after it\n",
      kRuns);
  std::printf("%9s | %6s %6s %6s %8s %6s | %6s %6s %6s %8s %6s | %7s %6s %6s\n", "input", "key",
              "worst", "page", "ctrl+end", "side", "key", "worst", "page", "ctrl+end", "side",
              "steps", "first", "slice");
  std::printf("%9s | %36s | %36s |\n", "", "colours on", "colours off");
  for (const ColourRow& r : colour_rows) {
    std::printf(
        "%9s | %6.2f %6.2f %6.2f %8.2f %6.2f | %6.2f %6.2f %6.2f %8.2f %6.2f | %7.1f %6.2f %6.2f\n",
        r.label.c_str(), r.on.key_median_ms, r.on.key_ms, r.on.page_ms, r.on.end_ms, r.on.side_ms,
        r.off.key_median_ms, r.off.key_ms, r.off.page_ms, r.off.end_ms, r.off.side_ms,
        r.on.find_steps_ms, r.on.steps_first_ms, r.on.steps_slice_ms);
  }
  std::printf(
      "\nlong work (ms, worst of %d): the longest time the event loop did not turn (nothing\n"
      "repainted) during Open, Process and Export; from an Esc pressed 300 ms into each to\n"
      "its return (-: it had ended before)\n",
      kRuns);
  std::printf("%9s | %6s %8s %6s | %6s %8s %6s\n", "input", "open", "process", "export", "open",
              "process", "export");
  std::printf("%9s | %22s | %22s\n", "", "no turn", "Esc to stopped");
  auto stop = [](double ms) {
    return ms < 0 ? std::string("-") : std::to_string(static_cast<int>(ms + 0.5));
  };
  for (const ColourRow& r : colour_rows) {
    std::printf("%9s | %6.0f %8.0f %6.0f | %6s %8s %6s\n", r.label.c_str(), r.on.gap_open_ms,
                r.on.gap_process_ms, r.on.gap_save_ms, stop(r.on.stop_open_ms).c_str(),
                stop(r.on.stop_process_ms).c_str(), stop(r.on.stop_save_ms).c_str());
  }
  std::filesystem::remove_all(folder);
  return 0;
}

// The toolpath preview on a generated program of N MB (default 100; about
// 37,000 moves per MB), against today's load of the same file in the same
// run, in the real window on the offscreen platform. The program is a
// surface's finishing passes as CAM writes them (short G1 moves with X Y Z,
// rows 0.5 mm apart, a rapid between passes, a contour of arcs per pass);
// with --noise it is the shared generated sample (bench/gcode_sample.h),
// whose moves jump at random across the part: every move a long line.
//   load       the Open of the file, until the text box is idle
//   drawn      from the preview's opening until its drawing is complete
//   figures    until the figures are counted as well
//   progress   whether the progress bar was shown while it drew
//   pan, zoom  the frame after a pan step or a wheel step (event and paint),
//              median and worst of 30; redraw: until complete again
//   caret      the caret to another line and the preview's paint, median and
//              worst of 30
//   memory     resident memory after the load and with the preview drawn,
//              the difference against the file's size
//   edits      a comment typed in the middle line, then a G91 there: the time
//              until the preview is idle again and the lines it read again
//   preview_bench [--noise] [--no-parts] [MB...]
//   --no-parts: without the parts timed alone (which hold the text twice more)
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProgressBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/gcode_sample.h"
#include "bench/window_host.h"
#include "testing/test_support.h"
#include "ui/preview/preview_window.h"

namespace {

using kvt7::ui::PreviewCanvas;
using kvt7::ui::PreviewWindow;

double ResidentMib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib / 1024;
    }
    std::getline(status, key);
  }
  return 0;
}

template <class Done>
void WaitMs(Done done, int limit_ms = 300000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limit_ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

struct Spread {
  double median = 0;
  double worst = 0;
};

Spread SpreadOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

// Finishing passes over z = 2 sin(x / 9) cos(y / 7) - depth on 100 x 80 mm.
void MakeSurfacePasses(std::size_t bytes, std::ofstream& file) {
  std::string piece;
  char line[96];
  std::size_t done = 0;
  const auto put = [&](int size) {
    piece.append(line, static_cast<std::size_t>(size));
    piece += "\r\n";
    if (piece.size() >= (std::size_t{1} << 16)) {
      done += piece.size();
      file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      piece.clear();
    }
  };
  put(std::snprintf(line, sizeof line, "%s", "O0001 (SURFACE)"));
  put(std::snprintf(line, sizeof line, "%s", "G90 G21 G17 G54"));
  put(std::snprintf(line, sizeof line, "%s", "T1 M6"));
  put(std::snprintf(line, sizeof line, "%s", "S12000 M3"));
  for (int pass = 0; done + piece.size() < bytes; ++pass) {
    const double depth = 0.2 * (pass % 10);
    put(std::snprintf(line, sizeof line, "G0 Z5.000"));
    put(std::snprintf(line, sizeof line, "G0 X0.000 Y0.000"));
    put(std::snprintf(line, sizeof line, "G1 Z%.3f F300", -depth));
    put(std::snprintf(line, sizeof line, "F1500"));
    for (int row = 0; row <= 160 && done + piece.size() < bytes; ++row) {
      const double y = row * 0.5;
      for (int i = 0; i <= 200; ++i) {
        const double x = (row % 2 == 0 ? i : 200 - i) * 0.5;
        const double z = 2 * std::sin(x / 9) * std::cos(y / 7) - 2 - depth;
        put(std::snprintf(line, sizeof line, "G1 X%.3f Y%.3f Z%.3f", x, y, z));
      }
    }
    // The contour: four quarter arcs round the part.
    put(std::snprintf(line, sizeof line, "G0 Z5.000"));
    put(std::snprintf(line, sizeof line, "G0 X-5.000 Y40.000"));
    put(std::snprintf(line, sizeof line, "G1 Z%.3f F600", -4 - depth));
    put(std::snprintf(line, sizeof line, "G2 X50.000 Y95.000 I55.000 J0"));
    put(std::snprintf(line, sizeof line, "G2 X105.000 Y40.000 I0 J-55.000"));
    put(std::snprintf(line, sizeof line, "G2 X50.000 Y-15.000 I-55.000 J0"));
    put(std::snprintf(line, sizeof line, "G2 X-5.000 Y40.000 I0 J55.000"));
  }
  put(std::snprintf(line, sizeof line, "%s", "G0 Z50"));
  put(std::snprintf(line, sizeof line, "%s", "M30"));
  file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

void Measure(std::size_t megabytes, bool noise, bool parts) {
  kvt7::testing::TempDir dir;
  const std::string name = dir.Name() + "/program.nc";
  {
    std::ofstream file(name, std::ios::binary);
    if (noise) {
      kvt7::bench::MakeGcodeLike(megabytes * 1000000, [&](const std::string& piece) {
        file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      });
    } else {
      MakeSurfacePasses(megabytes * 1000000, file);
    }
  }
  // The parts alone: the path read from the loaded lines, drawn at once.
  double read_alone_ms = 0, draw_alone_ms = 0, figures_alone_ms = 0;
  if (parts) {
    std::ifstream file(name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::vector<std::string_view> lines = kvt7::bench::SplitLines(text);
    QElapsedTimer part;
    part.start();
    const kvt7::ui::PreviewPath path =
        kvt7::ui::ReadPreviewPath(lines, kvt7::TStepSettings{}, kvt7::TStepRules{}, std::nullopt);
    read_alone_ms = static_cast<double>(part.nsecsElapsed()) / 1e6;
    part.restart();
    const QSize size(700, 520);
    const QImage image = kvt7::ui::DrawPath(
        path, kvt7::ui::FitTransform(path, kvt7::ui::PreviewView::kTop, size), size);
    draw_alone_ms = static_cast<double>(part.nsecsElapsed()) / 1e6;
    part.restart();
    kvt7::ProgramFigureReader figures(kvt7::ProgramFigureSettings{});
    for (std::string_view line : lines) figures.Line(line);
    (void)figures.Finish(std::nullopt);
    figures_alone_ms = static_cast<double>(part.nsecsElapsed()) / 1e6;
  }
  if (parts) {
    std::printf("%zu MB%s alone: read %.0f ms, draw %.0f ms, figures %.0f ms\n", megabytes,
                noise ? " (noise)" : "", read_alone_ms, draw_alone_ms, figures_alone_ms);
  }
  kvt7::bench::WindowHost host;
  host.WaitExposed();
  kvt7::ui::TForm1& form = host.form();
  kvt7::ui::TMemo& memo = *form.Memo1;
  const double rss_before = ResidentMib();
  QElapsedTimer clock;
  clock.start();
  form.OpenFileByName(QString::fromStdString(name));
  WaitMs([&] { return !memo.Model().Busy() && !form.Gcode1->LookingForStepBlocks(); });
  const double load_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const double rss_loaded = ResidentMib();

  clock.restart();
  form.ShowPreview();
  PreviewWindow& preview = *form.Preview();
  PreviewCanvas& canvas = *preview.Canvas();
  QProgressBar* bar = preview.findChild<QProgressBar*>();
  bool progress = false;
  const auto watch = [&] {
    progress = progress || (bar != nullptr && bar->isVisible());
    return true;
  };
  WaitMs([&] { return watch() && canvas.Complete(); });
  const double drawn_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  WaitMs([&] { return preview.Idle(); });
  const double figures_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const double rss_drawn = ResidentMib();
  const std::size_t moves = preview.Path()->moves.moves.size();

  // Pan: a drag in 30 steps, each step's event and paint.
  std::vector<double> pan, zoom, caret;
  const QPointF centre(canvas.width() / 2.0, canvas.height() / 2.0);
  {
    QMouseEvent press(QEvent::MouseButtonPress, centre, canvas.mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &press);
  }
  for (int i = 1; i <= 30; ++i) {
    const QPointF at = centre + QPointF(i * 3, i * 2);
    clock.restart();
    QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&canvas, &move);
    canvas.repaint();
    pan.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  {
    const QPointF at = centre + QPointF(90, 60);
    QMouseEvent release(QEvent::MouseButtonRelease, at, canvas.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &release);
  }
  clock.restart();
  WaitMs([&] { return canvas.Complete(); });
  const double pan_redraw_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  for (int i = 0; i < 30; ++i) {
    clock.restart();
    QWheelEvent wheel(centre, canvas.mapToGlobal(centre), QPoint(), QPoint(0, i < 15 ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &wheel);
    canvas.repaint();
    zoom.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  clock.restart();
  WaitMs([&] { return canvas.Complete(); });
  const double zoom_redraw_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const auto lines = static_cast<std::int64_t>(memo.Lines().LineCount());
  for (int i = 0; i < 30; ++i) {
    const std::int64_t line = 1 + (lines - 1) * i / 29;
    clock.restart();
    memo.GoToLine(line);
    canvas.repaint();
    caret.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  // Edits: a comment typed at the start of a line in the middle (the lines
  // after it read again only until the state lines up), then a G91 there
  // (every line after it changes), each until the preview is idle again.
  const auto edit = [&](std::int64_t line, std::string_view bytes) {
    memo.GoToLine(line);
    const std::size_t at = memo.CaretPosition();
    clock.restart();
    memo.Model().Edit(at, at, bytes, kvt7::TextDocument::EditKind::kSeparate);
    WaitMs([&] { return preview.Idle(); });
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
  };
  const double comment_ms = edit(lines / 2, "(E)");
  const std::int64_t comment_lines = preview.LinesReadAgain();
  const double g91_ms = edit(lines / 2, "G91 ");
  const std::int64_t g91_lines = preview.LinesReadAgain();
  std::printf(
      "%zu MB edits (until idle, the 150 ms rest included): a comment %.0f ms (%lld lines read "
      "again), a G91 %.0f ms (%lld lines read again)\n",
      megabytes, comment_ms, static_cast<long long>(comment_lines), g91_ms,
      static_cast<long long>(g91_lines));
  const Spread p = SpreadOf(pan), z = SpreadOf(zoom), c = SpreadOf(caret);
  std::printf(
      "%zu MB, %zu moves: load %.0f ms | preview drawn %.0f ms, figures %.0f ms, progress %s | "
      "pan frame %.1f/%.1f ms, redraw %.0f ms | zoom frame %.1f/%.1f ms, redraw %.0f ms | "
      "caret %.2f/%.2f ms | memory: %.0f MiB before, %.0f MiB loaded, %.0f MiB with the preview "
      "(+%.0f MiB, the file %.0f MiB)\n",
      megabytes, moves, load_ms, drawn_ms, figures_ms, progress ? "shown" : "not shown", p.median,
      p.worst, pan_redraw_ms, z.median, z.worst, zoom_redraw_ms, c.median, c.worst, rss_before,
      rss_loaded, rss_drawn, rss_drawn - rss_loaded, double(megabytes) * 1e6 / 1048576);
  std::fflush(stdout);
  preview.close();
  host.Close();
}

}  // namespace

int main(int argc, char* argv[]) {
  kvt7::bench::UseOffscreenUnlessSet();
  QApplication qt(argc, argv);
  std::vector<std::size_t> sizes;
  bool noise = false, parts = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--noise") == 0) {
      noise = true;
    } else if (std::strcmp(argv[i], "--no-parts") == 0) {
      parts = false;
    } else {
      sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
  }
  if (sizes.empty()) sizes.push_back(100);
  for (const std::size_t mb : sizes) Measure(mb, noise, parts);
  return 0;
}

// The toolpath preview: the path and stops read from small programs, the
// mapping between lines and moves both ways, the drawing compared with
// expected images, and the window over a source of its own (and over the
// real window's text box).
//
// The expected images are tests/data/preview/*.png. After a change to the
// drawing, look at the new ones and write them with
//   KVT7_WRITE_PREVIEW_IMAGES=1 build/test/tests/ui/preview_test
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "testing/test_paths.h"
#include "testing/window_fixture.h"
#include "ui/preview/issue_text.h"
#include "ui/preview/path_drawing.h"
#include "ui/preview/preview_path.h"
#include "ui/preview/preview_window.h"

using namespace kvt7;
using namespace kvt7::ui;

namespace {

std::vector<std::string_view> Lines(const std::vector<std::string>& lines) {
  return {lines.begin(), lines.end()};
}

PreviewPath Read(const std::vector<std::string>& lines, const std::string& start = "1",
                 const std::optional<StepBlocks>& blocks = std::nullopt) {
  TStepSettings settings;
  settings.StartLineText = start;
  return ReadPreviewPath(Lines(lines), settings, TStepRules{}, blocks);
}

// A source over lines held in the test.
class LinesSource final : public PreviewSource {
 public:
  explicit LinesSource(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  std::size_t LineCount() const override { return lines_.size(); }
  std::string_view Line(std::size_t i) const override { return lines_[i]; }
  bool Busy() const override { return busy; }
  std::int64_t CaretLine() const override { return caret; }
  void SetCaretLine(std::int64_t line) override {
    caret = line;
    emit CaretMoved();
  }
  const std::optional<StepBlocks>& HeldStepBlocks() override { return blocks; }
  bool StepBlocksPending() const override { return false; }
  TStepSettings StepSettings() const override { return settings; }
  TStepRules StepRules() const override { return {}; }

  void SetLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    emit TextChanged();
  }
  // Line `at` (0-based) replaced by `with`, as the text box says it.
  void EditLines(std::size_t at, std::size_t count, const std::vector<std::string>& with) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                 lines_.begin() + static_cast<std::ptrdiff_t>(at + count));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
    emit LinesEdited(static_cast<qint64>(at), static_cast<qint64>(at + count),
                     static_cast<qint64>(at + with.size()));
    emit TextChanged();
  }
  const std::vector<std::string>& lines() const { return lines_; }

  bool busy = false;
  std::int64_t caret = 1;
  std::optional<StepBlocks> blocks;
  TStepSettings settings;

 private:
  std::vector<std::string> lines_;
};

const std::vector<std::string> kSquare = {
    "G0 X0 Y0 Z5",       // 1
    "G1 Z-1 F100",       // 2
    "X40",               // 3
    "Y30",               // 4
    "(a comment)",       // 5
    "X0",                // 6
    "G2 X0 Y0 I0 J-15",  // 7: a half circle to the start
    "G0 Z5",             // 8
    "M30",               // 9
};

// Waits for the window's work as the event loop runs it.
bool WaitIdle(const PreviewWindow& window) {
  return QTest::qWaitFor([&] { return window.Idle(); }, 10000);
}

// Shows `window` at 500 by 400: whether it was exposed and then did its
// first work.
bool ShownAndIdle(PreviewWindow& window) {
  window.resize(500, 400);
  window.show();
  return QTest::qWaitForWindowExposed(&window) && WaitIdle(window);
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT
 private slots:
  void movesOfALineAndTheLineOfAMove_data();
  void movesOfALineAndTheLineOfAMove();
  void aClickFindsTheNearestMoveWithinAFewPixels();
  void stopsByRuleAndFromTheBlocksTheTextHolds();
  void drawingsMatchTheExpectedImages_data();
  void drawingsMatchTheExpectedImages();
  void zoomKeepsThePointUnderThePointer();
  void windowReadsDrawsAndSaysWhenItIsNotComplete();
  void windowClickAndKeysMoveTheCaret();
  void windowWaitsForLongWork();
  void windowReadsALongTextInPartsAndEditsAgainInPart();
  void windowOverTheTextBox();
  void everyIssueHasASentenceOfItsOwn();
  void panelSaysWhyLinesAreNotDrawn();
};

void PreviewTest::movesOfALineAndTheLineOfAMove_data() {
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("first");
  QTest::addColumn<int>("last");
  QTest::addColumn<double>("x");  // where the tool stands once the line has run
  QTest::addColumn<double>("y");
  QTest::newRow("the first line's rapid") << 1 << 0 << 1 << 0.0 << 0.0;
  QTest::newRow("a plunge") << 2 << 1 << 2 << 0.0 << 0.0;
  QTest::newRow("a feed move") << 3 << 2 << 3 << 40.0 << 0.0;
  QTest::newRow("a comment: no move, the tool stays") << 5 << 4 << 4 << 40.0 << 30.0;
  QTest::newRow("an arc") << 7 << 5 << 6 << 0.0 << 0.0;
  QTest::newRow("the program end") << 9 << 7 << 7 << 0.0 << 0.0;
  QTest::newRow("past the text") << 20 << 7 << 7 << 0.0 << 0.0;
}

void PreviewTest::movesOfALineAndTheLineOfAMove() {
  QFETCH(int, line);
  QFETCH(int, first);
  QFETCH(int, last);
  QFETCH(double, x);
  QFETCH(double, y);
  const PreviewPath path = Read(kSquare);
  QCOMPARE(path.moves.moves.size(), 7u);
  const auto [a, b] = path.MovesOf(line);
  QCOMPARE(int(a), first);
  QCOMPARE(int(b), last);
  for (std::size_t i = a; i < b; ++i) QCOMPARE(int(path.moves.moves[i].line()), line);
  const MotionPoint p = path.PositionAfterLine(line);
  QCOMPARE(p.x, x);
  QCOMPARE(p.y, y);
}

void PreviewTest::aClickFindsTheNearestMoveWithinAFewPixels() {
  const PreviewPath path = Read(kSquare);
  const PreviewTransform t = FitTransform(path, PreviewView::kTop, QSize(200, 200));
  struct Case {
    MotionPoint at;  // mm
    QPointF off;     // pixels from it
    std::optional<int> line;
  };
  const Case cases[] = {
      {{20, 0, 0}, {0, 0}, 3},    // on the bottom edge
      {{20, 0, 0}, {0, 4}, 3},    // a few pixels below it
      {{20, 0, 0}, {0, 12}, {}},  // too far
      {{40, 15, 0}, {-2, 0}, 4},  // near the right edge
      {{15, 15, 0}, {0, 0}, 7},   // the clockwise arc's far point
      {{15, 15, 0}, {-4, 0}, 7},  // a little inside it
      {{0, 15, 0}, {0, 0}, {}},   // its centre, on its chord: no move there
      {{20, 30, 0}, {0, 1}, 6},   // the top edge
  };
  for (const Case& c : cases) {
    const auto move = MoveAt(path, t, t.Map(c.at) + c.off, 6);
    const std::optional<int> line =
        move.has_value() ? std::optional<int>(path.moves.moves[*move].line()) : std::nullopt;
    QVERIFY2(
        line == c.line,
        qPrintable(QStringLiteral("at %1,%2: %3").arg(c.at.x).arg(c.at.y).arg(line.value_or(-1))));
  }
}

void PreviewTest::stopsByRuleAndFromTheBlocksTheTextHolds() {
  // By rule from line 3: after lines 3 .. 9, at the places the tool stands;
  // lines 4 and 5 end at the same place, which is kept once.
  const PreviewPath by_rule = Read(kSquare, "3");
  QCOMPARE(by_rule.stop_count, 7);
  QCOMPARE(by_rule.StopCounts(), (std::vector<std::uint32_t>{3, 4, 5, 6, 7}));
  QCOMPARE(by_rule.stops.size(), 1u);  // one run
  QVERIFY(!by_rule.held_blocks);
  // A processed text: each line from line 2 on is followed by its block.
  const std::vector<std::string> processed = {
      "G0 X0 Y0", "G1 X10 F100", "M301", "G04P500", "Y10",
      "M301",     "G04P500",     "X0",   "M301",    "G04P500",
  };
  StepBlocks blocks;
  blocks.start_line = 2;
  blocks.block_count = 3;
  const PreviewPath held = Read(processed, "1", blocks);
  QVERIFY(held.held_blocks);
  QCOMPARE(held.stop_count, 3);
  QCOMPARE(held.StopCounts(), (std::vector<std::uint32_t>{2, 3, 4}));
  // Its figures: the block lines are no moves.
  QCOMPARE(held.moves.moves.size(), 4u);
}

void PreviewTest::drawingsMatchTheExpectedImages_data() {
  QTest::addColumn<QString>("program");  // lines split at '\n'
  QTest::addColumn<int>("view");
  QTest::addColumn<int>("caret");
  QTest::addColumn<QString>("image");
  QString square;
  for (const std::string& line : kSquare) square += QString::fromStdString(line) + u'\n';
  QTest::newRow("square from the top") << square << int(PreviewView::kTop) << 0 << "square_top";
  QTest::newRow("square, caret on the arc")
      << square << int(PreviewView::kTop) << 7 << "square_caret";
  QTest::newRow("helix isometric") << QStringLiteral(
                                          "G0 X10 Y0 Z0\nG3 X10 Y0 Z-6 I-10 J0 F200\n"
                                          "G18 G2 X-10 Z-6 I-10 K0\nG0 Z10")
                                   << int(PreviewView::kIso) << 0 << "helix_iso";
  QTest::newRow("drilling from the front, with stops")
      << QStringLiteral(
             "G0 X0 Y0 Z20\nG81 G99 X10 Y0 Z-8 R2 F80\nX20\nG98 X30\nG80\n"
             "G0 X40 Z20")
      << int(PreviewView::kFront) << 0 << "drill_front";
}

void PreviewTest::drawingsMatchTheExpectedImages() {
  QFETCH(QString, program);
  QFETCH(int, view);
  QFETCH(int, caret);
  QFETCH(QString, image);
  std::vector<std::string> lines;
  for (const QString& line : program.split(u'\n', Qt::SkipEmptyParts)) {
    lines.push_back(line.toStdString());
  }
  const PreviewPath path = Read(lines);
  const QSize size(160, 120);
  const PreviewTransform t = FitTransform(path, static_cast<PreviewView>(view), size, 10);
  const QImage drawn = DrawPath(path, t, size, caret).convertToFormat(QImage::Format_RGB32);
  const QString file = QString::fromUtf8(KVT7_TEST_DATA_DIR) + QStringLiteral("/preview/") + image +
                       QStringLiteral(".png");
  if (qEnvironmentVariableIsSet("KVT7_WRITE_PREVIEW_IMAGES")) {
    QVERIFY(drawn.save(file));
    return;
  }
  const QImage expected = QImage(file).convertToFormat(QImage::Format_RGB32);
  QVERIFY2(!expected.isNull(), qPrintable(file + QStringLiteral(" cannot be read")));
  QCOMPARE(drawn.size(), expected.size());
  // A pixel differs when a channel is off by more than 64; at most 1 % may.
  int differ = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) > 64 || std::abs(qGreen(a) - qGreen(b)) > 64 ||
          std::abs(qBlue(a) - qBlue(b)) > 64) {
        ++differ;
      }
    }
  }
  if (differ > drawn.width() * drawn.height() / 100) {
    const QString got = QDir::temp().filePath(image + QStringLiteral("_drawn.png"));
    drawn.save(got);
    QFAIL(qPrintable(
        QStringLiteral("%1 pixels differ from %2; drawn: %3").arg(differ).arg(file, got)));
  }
}

void PreviewTest::zoomKeepsThePointUnderThePointer() {
  const PreviewPath path = Read(kSquare);
  const PreviewTransform t = FitTransform(path, PreviewView::kTop, QSize(200, 200));
  const MotionPoint p{40, 30, 0};
  const QPointF at = t.Map(p);
  for (const double factor : {1.25, 0.5, 8.0}) {
    const PreviewTransform z = t.Zoomed(factor, at);
    QVERIFY(std::abs(z.Map(p).x() - at.x()) < 1e-6 && std::abs(z.Map(p).y() - at.y()) < 1e-6);
    QCOMPARE(z.scale, t.scale * factor);
  }
  const PreviewTransform moved = t.Panned({5, -7});
  QCOMPARE(moved.Map(p), at + QPointF(5, -7));
  // The fit shows the whole path within the margin.
  for (const MotionMove& m : path.moves.moves) {
    const QPointF q = t.Map({m.x, m.y, m.z});
    QVERIFY(q.x() >= 15 && q.x() <= 185 && q.y() >= 15 && q.y() <= 185);
  }
}

void PreviewTest::windowReadsDrawsAndSaysWhenItIsNotComplete() {
  LinesSource source(kSquare);
  PreviewWindow window(source);
  QVERIFY(ShownAndIdle(window));
  QVERIFY(window.Canvas()->Complete());
  QCOMPARE(window.Path()->moves.moves.size(), 7u);
  QVERIFY(window.Figures().has_value());
  QCOMPARE(window.Figures()->arc_moves, 1);
  QCOMPARE(window.Figures()->stops, 9);
  // An edit: what is shown is not complete until it is read and drawn again.
  source.SetLines({"G0 X0 Y0", "G1 X5 F100"});
  QVERIFY(!window.Canvas()->Complete());
  QVERIFY(!window.Idle());
  QVERIFY(WaitIdle(window));
  QCOMPARE(window.Path()->moves.moves.size(), 2u);
  // Another view fits the path again.
  window.SetView(PreviewView::kIso);
  QVERIFY(!window.Canvas()->Complete());
  QVERIFY(WaitIdle(window));
  QCOMPARE(window.Canvas()->transform().view, PreviewView::kIso);
  // Stops by rule follow the settings.
  source.settings.StartLineText = std::string(1, '2');  // (GCC 12 warns of "2")
  emit source.SettingsChanged();
  QVERIFY(WaitIdle(window));
  QCOMPARE(window.Path()->stop_count, 1);
}

void PreviewTest::windowClickAndKeysMoveTheCaret() {
  LinesSource source(kSquare);
  PreviewWindow window(source);
  QVERIFY(ShownAndIdle(window));
  PreviewCanvas* canvas = window.Canvas();
  // A click on the top edge's middle: the caret goes to line 6.
  const QPoint on_top = canvas->transform().Map({20, 30, 0}).toPoint();
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, on_top);
  QCOMPARE(source.caret, 6);
  // A click far from every move leaves it.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  QCOMPARE(source.caret, 6);
  // A drag pans and moves no caret.
  const PreviewTransform before = canvas->transform();
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, on_top);
  QTest::mouseMove(canvas, on_top + QPoint(30, 10));
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, on_top + QPoint(30, 10));
  QCOMPARE(source.caret, 6);
  QCOMPARE(canvas->transform().ox, before.ox + 30);
  // Keys step the caret line by line, within the text.
  canvas->setFocus();
  QTest::keyClick(canvas, Qt::Key_Down);
  QCOMPARE(source.caret, 7);
  QTest::keyClick(canvas, Qt::Key_Up);
  QTest::keyClick(canvas, Qt::Key_Up);
  QCOMPARE(source.caret, 5);
  QTest::keyClick(canvas, Qt::Key_PageDown);
  QCOMPARE(source.caret, 9);
  QTest::keyClick(canvas, Qt::Key_PageUp);
  QTest::keyClick(canvas, Qt::Key_PageUp);
  QCOMPARE(source.caret, 1);
}

// A program of `lines` lines of moves, arcs, a tool change and feeds.
std::vector<std::string> LongProgram(std::size_t lines) {
  std::vector<std::string> out = {"G21 G90 G17", "S9000 M3", "T1 M6", "G0 X0 Y0 Z5"};
  for (std::size_t i = 0; out.size() < lines; ++i) {
    const int x = static_cast<int>(i * 37 % 200), y = static_cast<int>(i * 53 % 150);
    if (i % 23 == 0) {
      out.push_back("G2 X" + std::to_string(x) + " Y" + std::to_string(y) + " R300.");
    } else if (i % 9 == 0) {
      out.push_back("G0 X" + std::to_string(x) + " Y" + std::to_string(y));
    } else {
      out.push_back("G1 X" + std::to_string(x) + " Y" + std::to_string(y) + " F" +
                    std::to_string(100 + i % 900));
    }
  }
  out.push_back("M30");
  return out;
}

// The same moves, stops and figures.
void ComparePaths(const PreviewPath& a, const PreviewPath& b) {
  QCOMPARE(a.moves.moves.size(), b.moves.moves.size());
  for (std::size_t i = 0; i < a.moves.moves.size(); ++i) {
    const MotionMove& m = a.moves.moves[i];
    const MotionMove& n = b.moves.moves[i];
    if (!(m.x == n.x && m.y == n.y && m.z == n.z && m.packed == n.packed)) {
      QFAIL(qPrintable(QStringLiteral("move %1 differs").arg(i)));
    }
  }
  QCOMPARE(a.moves.arcs.size(), b.moves.arcs.size());
  QCOMPARE(a.moves.notes, b.moves.notes);
  QCOMPARE(a.StopCounts(), b.StopCounts());
  QCOMPARE(a.stop_count, b.stop_count);
  QCOMPARE(a.figures.lines, b.figures.lines);
  QCOMPARE(a.figures.stops, b.figures.stops);
  QCOMPARE(a.figures.tools, b.figures.tools);
  QCOMPARE(a.figures.x, b.figures.x);
  QVERIFY(std::abs(a.figures.time_s.total - b.figures.time_s.total) <
          1e-9 * b.figures.time_s.total);
}

void PreviewTest::windowReadsALongTextInPartsAndEditsAgainInPart() {
  // Long enough to be read in parts on every machine with two threads.
  LinesSource source(LongProgram(600000));
  PreviewWindow window(source);
  QVERIFY(ShownAndIdle(window));
  QCOMPARE(window.LinesReadAgain(), -1);
  const auto whole = [&source] {
    return ReadPreviewPath(Lines(source.lines()), source.settings, TStepRules{}, std::nullopt);
  };
  ComparePaths(*window.Path(), whole());
  // A G91 in the middle changes every move after it; a value changed near
  // the start changes one move. Each is read again from the checkpoint
  // before it.
  source.EditLines(300000, 0, {"G91"});
  QVERIFY(WaitIdle(window));
  ComparePaths(*window.Path(), whole());
  QVERIFY(window.LinesReadAgain() > 290000);
  source.EditLines(10, 1, {"G1 X1 Y2 F300"});
  QVERIFY(WaitIdle(window));
  ComparePaths(*window.Path(), whole());
  QVERIFY(window.LinesReadAgain() < 3 * ProgramPathReader::kSpan);
  QCOMPARE(window.Figures()->lines, 600002);  // with the G91
  // Undone.
  source.EditLines(300000, 1, {});
  QVERIFY(WaitIdle(window));
  ComparePaths(*window.Path(), whole());
}

void PreviewTest::windowWaitsForLongWork() {
  LinesSource source(kSquare);
  source.busy = true;
  PreviewWindow window(source);
  window.show();
  QTest::qWait(200);
  QVERIFY(window.Path() == nullptr);
  QVERIFY(!window.Canvas()->Complete());
  source.busy = false;
  emit source.BusyChanged();
  QVERIFY(WaitIdle(window));
  QCOMPARE(window.Path()->moves.moves.size(), 7u);
}

void PreviewTest::windowOverTheTextBox() {
  kvt7::ui::testing::Window w;
  TMemo* memo = w.form->Memo1;
  memo->Lines().SetText("G0 X0 Y0\r\nG1 X10 F100\r\nY10\r\nX0\r\n");
  w.form->ShowPreview();
  PreviewWindow* preview = w.form->Preview();
  QVERIFY(preview != nullptr);
  QVERIFY(preview->isWindow() && !preview->isModal());
  QVERIFY(QTest::qWaitForWindowExposed(preview));
  QVERIFY(WaitIdle(*preview));
  QCOMPARE(preview->Path()->moves.moves.size(), 4u);
  QCOMPARE(preview->Path()->stop_count, 4);
  // The caret's line as the box has it; a click puts the box's caret there.
  QCOMPARE(preview->source().CaretLine(), 1);
  PreviewCanvas* canvas = preview->Canvas();
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier,
                    canvas->transform().Map({10, 5, 0}).toPoint());
  QCOMPARE(preview->source().CaretLine(), 3);
  QCOMPARE(memo->LineOfOffset(memo->CaretPosition()), 2u);
  // The start line field moves the stops by rule.
  w.form->Edit1->setText(QStringLiteral("3"));
  QVERIFY(WaitIdle(*preview));
  QCOMPARE(preview->Path()->stop_count, 2);
  // Closing it changes nothing of the text.
  const std::string before = w.Bytes();
  preview->close();
  QTRY_VERIFY(w.form->Preview() == nullptr);
  QCOMPARE(w.Bytes(), before);
}

void PreviewTest::everyIssueHasASentenceOfItsOwn() {
  // A case left out of the list gives an empty text; one copied from its
  // neighbour gives the same text twice.
  std::set<QString> texts;
  const auto last = static_cast<int>(MotionIssue::kFeedMissing);
  for (int i = 0; i <= last; ++i) {
    const QString text = IssueText(static_cast<MotionIssue>(i));
    QVERIFY2(!text.isEmpty(), qPrintable(QString::number(i)));
    QVERIFY2(texts.insert(text).second, qPrintable(text));
  }
  QVERIFY(IssueText(static_cast<MotionIssue>(last + 1)).isEmpty());
}

void PreviewTest::panelSaysWhyLinesAreNotDrawn() {
  LinesSource source({"G1 X1 F100", "G2 X5", "#1=2", "G0 X0"});
  PreviewWindow window(source);
  QVERIFY(ShownAndIdle(window));
  auto* panel = window.findChild<QLabel*>(QStringLiteral("FiguresPanel"));
  QVERIFY(panel != nullptr);
  const QString text = panel->text();
  QVERIFY2(text.contains(QStringLiteral("第 2 行：") + IssueText(MotionIssue::kArcNoCentre)),
           qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("第 3 行：") + IssueText(MotionIssue::kUnreadableLine)),
           qPrintable(text));
  QVERIFY2(!text.contains(QStringLiteral("the line")), qPrintable(text));
}

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"

// G-code colours as the box draws them from the G-code room's row styler,
// the switch that turns them off and its stored setting; step blocks in the
// gutter, and their removal from the context menu as one undo step that
// gives back the text before processing.
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <random>

#include "core/convert/single_step.h"
#include "core/convert/step_blocks.h"
#include "core/convert/step_rules.h"
#include "testing/memo_input.h"
#include "testing/painted_text.h"
#include "testing/test_support.h"
#include "testing/window_fixture.h"
#include "ui/gcode/gcode_colours.h"
#include "ui/gcode/gcode_view.h"
#include "ui/gcode/view_settings.h"
#include "ui/textview/memo.h"
#include "ui/textview/row_layout.h"

using namespace kvt7;
using namespace kvt7::ui;
using namespace kvt7::ui::testing;
using kvt7::testing::DrawnText;
using kvt7::testing::DrawnTexts;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;

namespace {

// What a run of text is coloured as: a span kind, or plain text.
enum class Ink { kG, kM, kAxis, kFeed, kN, kComment, kPercent, kStep, kPlain, kSelected };

struct ExpectedRun {
  QString text;
  Ink ink;
};
using Runs = std::vector<ExpectedRun>;

QColor ColourOf(const TMemo& memo, Ink ink) {
  if (ink == Ink::kPlain) return memo.palette().color(QPalette::Text);
  if (ink == Ink::kSelected)
    return memo.palette().color(QPalette::Active, QPalette::HighlightedText);
  return GcodeColoursFor(memo.palette())[static_cast<std::size_t>(ink)];
}

// One run of text as the box drew it: its first byte in the text, its
// characters, its colour.
struct PaintedRun {
  std::size_t offset = 0;
  QString text;
  QColor colour;
};

// The runs of text the box draws when it paints (the hex values of escaped
// bytes, in a font of their own, left out).
std::vector<PaintedRun> Drawn(TMemo& memo) {
  const CharMetrics metrics(memo.font());
  std::vector<PaintedRun> runs;
  for (const DrawnText& drawn : DrawnTexts(*memo.viewport())) {
    if (drawn.font != metrics.font()) continue;
    // Inside the run's first character.
    const QPoint inside(qRound(drawn.at.x()) + 1, qRound(drawn.at.y() - metrics.ascent()) + 1);
    runs.push_back(PaintedRun{memo.OffsetAt(inside), drawn.text, drawn.colour});
  }
  return runs;
}

// The runs of the row that starts at `from` and ends before `to`.
std::vector<PaintedRun> RunsIn(const std::vector<PaintedRun>& runs, std::size_t from,
                               std::size_t to) {
  std::vector<PaintedRun> in;
  for (const PaintedRun& run : runs) {
    if (run.offset >= from && run.offset < to) in.push_back(run);
  }
  return in;
}

QMenu* OpenContextMenu(TMemo* memo) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, memo->PointOf(0),
                          memo->viewport()->mapToGlobal(memo->PointOf(0)));
  QApplication::sendEvent(memo->viewport(), &event);
  const auto menus = memo->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  return menus.isEmpty() ? nullptr : menus.back();
}

QAction* Entry(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

QWidget* GutterOf(TMemo* memo) {
  for (QWidget* child : memo->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (dynamic_cast<MemoGutter*>(child) != nullptr) return child;
  }
  return nullptr;
}

// The hover help the gutter gives beside a 1-based line.
QString TipAt(TMemo* memo, int line) {
  auto* gutter = dynamic_cast<MemoGutter*>(GutterOf(memo));
  const int height = memo->CaretRect().height();
  return gutter->TipAt(QPoint(gutter->width() / 2, (line - 1) * height + height / 2));
}

// The gutter's pixel in the bracket's column beside a 1-based line.
QColor BracketPixel(TMemo* memo, int line) {
  QWidget* gutter = GutterOf(memo);
  const QImage image = gutter->grab().toImage();
  const int height = memo->CaretRect().height();
  return image.pixelColor(gutter->width() - 7, (line - 1) * height + height / 2);
}

std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// The text processed by the core, as the working text holds it.
std::string Converted(const std::string& text, const TStepSettings& settings,
                      const TStepRules& rules = {}) {
  WorkingText working;
  working.ReplaceText(text);
  return ConvertToSingleStep(working, settings, rules);
}

// The text's lines in the box, each followed by CR LF.
std::string EachLineEnded(const TMemoLines& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.LineCount(); ++i) {
    text += std::string(lines.Line(i)) + "\r\n";
  }
  return text;
}

}  // namespace

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Runs)

class GcodeViewTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void coloursOfARow_data();
  void coloursOfARow();
  void longRowIsColouredWhereItIsDrawn();
  void coloursAreLegibleOnLightAndDarkPalettes();
  void switchTurnsColoursOffAndIsRemembered();
  void stepBlocksAreMarkedInTheGutter();
  void stepBlocksAreLookedForWhenTheTextRests();
  void removalIsOneUndoStep_data();
  void removalIsOneUndoStep();
  void processThenRemoveGivesTheTextBack();
  void barsFollowTheRulesOfTheStrip();
  void summarySaysWhatTheEndLineIs_data();
  void summarySaysWhatTheEndLineIs();
  void blockLinesAreInTheTextsEncoding_data();
  void blockLinesAreInTheTextsEncoding();
  void processTakesTheRulesAndShowsTheCheck();
  void checkCoversTheWholeText_data();
  void checkCoversTheWholeText();
  void stopEndsTheCheckAndShowsNoWarnings_data();
  void stopEndsTheCheckAndShowsNoWarnings();
};

void GcodeViewTest::initTestCase() { SaveColoursOn(true); }

void GcodeViewTest::coloursOfARow_data() {
  QTest::addColumn<std::string>("row");
  QTest::addColumn<Runs>("runs");
  const auto R = [](const char* utf8, Ink ink) {
    return ExpectedRun{QString::fromUtf8(utf8), ink};
  };
  QTest::newRow("G, axis and feed words")
      << std::string("G01 X10.5 Y-2 F1200")
      << Runs{R("G01", Ink::kG),     R(" ", Ink::kPlain),  R("X10.5", Ink::kAxis),
              R(" ", Ink::kPlain),   R("Y-2", Ink::kAxis), R(" ", Ink::kPlain),
              R("F1200", Ink::kFeed)};
  QTest::newRow("M, speed and tool")
      << std::string("M03S500T1") << Runs{R("M03", Ink::kM), R("S500T1", Ink::kFeed)};
  QTest::newRow("line number, arc words, a GBK comment")
      << std::string("N10 I1R2(\xB5\xB6\xBE\xDF)")
      << Runs{R("N10", Ink::kN), R(" ", Ink::kPlain), R("I1R2", Ink::kAxis),
              R("(刀具)", Ink::kComment)};
  QTest::newRow("a comment to the row's end")
      << std::string("G0 ;X1 end")
      << Runs{R("G0", Ink::kG), R(" ", Ink::kPlain), R(";X1 end", Ink::kComment)};
  QTest::newRow("letters of a word are no address")
      << std::string("MSG X1") << Runs{R("MSG ", Ink::kPlain), R("X1", Ink::kAxis)};
  QTest::newRow("a % row") << std::string("  % G1 X1") << Runs{R("  % G1 X1", Ink::kPercent)};
  QTest::newRow("a step block's mode line") << std::string("M301") << Runs{R("M301", Ink::kStep)};
  QTest::newRow("a step block's dwell line")
      << std::string("G04P500") << Runs{R("G04P500", Ink::kStep)};
  QTest::newRow("no block line with more after it")
      << std::string("M3011") << Runs{R("M3011", Ink::kM)};
  // An escaped byte ends a run and is drawn as a box, not as text.
  QTest::newRow("an escape between words")
      << std::string("G1\x80X2") << Runs{R("G1", Ink::kG), R("X2", Ink::kAxis)};
  QTest::newRow("other addresses are plain")
      << std::string("O100 P5") << Runs{R("O100 P5", Ink::kPlain)};
}

void GcodeViewTest::coloursOfARow() {
  QFETCH(std::string, row);
  QFETCH(Runs, runs);
  Window w;
  TMemo* memo = w.form->Memo1;
  memo->Lines().SetText(row + "\r\nG1\r\n");
  memo->SetSelection(0, 0);
  const std::vector<PaintedRun> drawn = RunsIn(Drawn(*memo), 0, row.size());
  QCOMPARE(drawn.size(), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    QCOMPARE(drawn[i].text, runs[i].text);
    QCOMPARE(drawn[i].colour, ColourOf(*memo, runs[i].ink));
  }
}

void GcodeViewTest::longRowIsColouredWhereItIsDrawn() {
  Window w;
  TMemo* memo = w.form->Memo1;
  std::string row;
  while (row.size() < 200000) row += "G1 X1 ";
  for (const bool percent : {false, true}) {
    const std::string text = (percent ? "%" : "") + row;
    memo->Lines().SetText(text);
    memo->horizontalScrollBar()->setValue(memo->horizontalScrollBar()->maximum() / 2);
    const std::vector<PaintedRun> drawn = Drawn(*memo);
    // Words and spaces alternate; a '%' row is one run.
    QVERIFY(percent ? !drawn.empty() : drawn.size() > 4);
    QVERIFY(drawn.front().offset > 50000);
    for (const PaintedRun& run : drawn) {
      const char first = text[run.offset];
      const Ink ink = percent        ? Ink::kPercent
                      : first == 'G' ? Ink::kG
                      : first == 'X' ? Ink::kAxis
                                     : Ink::kPlain;
      QCOMPARE(run.colour, ColourOf(*memo, ink));
    }
  }
}

namespace {

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

void GcodeViewTest::coloursAreLegibleOnLightAndDarkPalettes() {
  Window w;
  TMemo* memo = w.form->Memo1;
  memo->Lines().SetText(std::string("G1 X2\r\n"));
  const GcodeColours light = GcodeColoursFor(memo->palette());
  QPalette dark_palette = memo->palette();
  dark_palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark_palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
  const GcodeColours dark = GcodeColoursFor(dark_palette);
  for (const auto& [colours, base] : {std::pair{light, memo->palette().color(QPalette::Base)},
                                      std::pair{dark, dark_palette.color(QPalette::Base)}}) {
    for (std::size_t kind = 0; kind < colours.size(); ++kind) {
      // The step block's lines are meant to be quiet, the rest to read well.
      const bool quiet = kind == static_cast<std::size_t>(GcodeSpanKind::kStepBlockRow);
      QVERIFY2(Contrast(colours[kind], base) >= (quiet ? 2.5 : 4.5),
               qPrintable(colours[kind].name() + QStringLiteral(" on ") + base.name()));
    }
  }
  // Selected characters take the selection's colour over their own.
  memo->setFocus(Qt::MouseFocusReason);
  memo->SetSelection(1, 4);
  {
    const std::vector<PaintedRun> drawn = RunsIn(Drawn(*memo), 0, 5);
    QCOMPARE(drawn.size(), std::size_t{3});
    QCOMPARE(drawn[0].text, QStringLiteral("G"));
    QCOMPARE(drawn[0].colour, light[static_cast<std::size_t>(GcodeSpanKind::kGWord)]);
    QCOMPARE(drawn[1].text, QStringLiteral("1 X"));
    QCOMPARE(drawn[1].colour, ColourOf(*memo, Ink::kSelected));
    QCOMPARE(drawn[2].text, QStringLiteral("2"));
    QCOMPARE(drawn[2].colour, light[static_cast<std::size_t>(GcodeSpanKind::kAxisWord)]);
  }
  memo->SetSelection(0, 0);
  // The box draws with the set of its palette.
  memo->setPalette(dark_palette);
  const std::vector<PaintedRun> drawn = RunsIn(Drawn(*memo), 0, 5);
  QVERIFY(!drawn.empty());
  QCOMPARE(drawn[0].colour, dark[static_cast<std::size_t>(GcodeSpanKind::kGWord)]);
  QVERIFY(drawn[0].colour != light[static_cast<std::size_t>(GcodeSpanKind::kGWord)]);
}

void GcodeViewTest::switchTurnsColoursOffAndIsRemembered() {
  Window w;
  TMemo* memo = w.form->Memo1;
  memo->Lines().SetText(std::string("G1 X2\r\n"));
  QVERIFY(w.form->Gcode1->ColoursOn());
  QMenu* menu = OpenContextMenu(memo);
  QAction* colours = Entry(menu, QStringLiteral("语法着色"));
  QVERIFY(colours != nullptr);
  QVERIFY(colours->isChecked());
  colours->trigger();
  menu->close();
  QVERIFY(!w.form->Gcode1->ColoursOn());
  // One run in the text's colour: nothing coloured.
  const std::vector<PaintedRun> drawn = RunsIn(Drawn(*memo), 0, 5);
  QCOMPARE(drawn.size(), std::size_t{1});
  QCOMPARE(drawn[0].colour, ColourOf(*memo, Ink::kPlain));
  // The next start reads it.
  QVERIFY(!LoadColoursOn());
  {
    TMemo next;
    QVERIFY(!GcodeView(&next).ColoursOn());
  }
  menu = OpenContextMenu(memo);
  colours = Entry(menu, QStringLiteral("语法着色"));
  QVERIFY(!colours->isChecked());
  colours->trigger();
  menu->close();
  QVERIFY(w.form->Gcode1->ColoursOn());
  QVERIFY(LoadColoursOn());
  TMemo next;
  QVERIFY(GcodeView(&next).ColoursOn());
}

void GcodeViewTest::stepBlocksAreMarkedInTheGutter() {
  Window w;
  TMemo* memo = w.form->Memo1;
  // Lines 1 and 2 without blocks, then lines 3 and 4 each with its block.
  memo->Lines().SetText(Lines({"G0", "G1", "G2", "M301", "G04P500", "G3", "M301", "G04P500"}));
  w.form->Edit1->setText(QStringLiteral("9"));
  QVERIFY(w.form->Gcode1->FoundStepBlocks().has_value());
  QCOMPARE(w.form->Gcode1->FoundStepBlocks()->start_line, std::int64_t{3});
  const QColor plain = BracketPixel(memo, 1);
  QCOMPARE(BracketPixel(memo, 2), plain);
  QCOMPARE(BracketPixel(memo, 3), plain);
  QVERIFY(BracketPixel(memo, 4) != plain);
  QVERIFY(BracketPixel(memo, 5) != plain);
  QCOMPARE(BracketPixel(memo, 6), plain);
  QVERIFY(BracketPixel(memo, 8) != plain);
  QCOMPARE(BracketPixel(memo, 9), plain);  // the row after the final break
  const QString block_tip = QStringLiteral("单步段：M301 / G04P500，可在右键菜单中删除");
  QCOMPARE(TipAt(memo, 4), block_tip);
  QCOMPARE(TipAt(memo, 5), block_tip);
  QCOMPARE(TipAt(memo, 1), QString());
  // The help shows on hovering.
  {
    QWidget* gutter = GutterOf(memo);
    const int height = memo->CaretRect().height();
    const QPoint at(gutter->width() / 2, 3 * height + height / 2);
    QHelpEvent help(QEvent::ToolTip, at, gutter->mapToGlobal(at));
    QApplication::sendEvent(gutter, &help);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), block_tip);
    QToolTip::hideText();
  }
  // The start-line marks keep their own help.
  w.form->Edit1->setText(QStringLiteral("2"));
  QCOMPARE(TipAt(memo, 2), QStringLiteral("处理时此行之后将插入单步段"));
  QCOMPARE(TipAt(memo, 1), QString());
  QCOMPARE(TipAt(memo, 7), block_tip);

  // A text without blocks: no bracket, the entry disabled.
  memo->Lines().SetText(Lines({"G0", "G1", "M301"}));
  QVERIFY(!w.form->Gcode1->FoundStepBlocks().has_value());
  QCOMPARE(BracketPixel(memo, 3), plain);
  QMenu* menu = OpenContextMenu(memo);
  QVERIFY(!Entry(menu, QStringLiteral("删除单步段"))->isEnabled());
  menu->close();
}

void GcodeViewTest::stepBlocksAreLookedForWhenTheTextRests() {
  Window w;
  TMemo* memo = w.form->Memo1;
  const std::string text = Lines({"G0", "M301", "G04P500"});
  memo->Lines().SetText(text);
  QVERIFY(w.form->Gcode1->FoundStepBlocks().has_value());
  const QColor marked = BracketPixel(memo, 2);
  // Typing at the end breaks the block; the gutter follows once the typing
  // stops, not at the key.
  memo->setFocus(Qt::MouseFocusReason);
  memo->SetSelection(text.size() - 2, text.size() - 2);
  Type(memo, QStringLiteral("X"));
  QCOMPARE(BracketPixel(memo, 2), marked);
  QTRY_VERIFY(BracketPixel(memo, 2) != marked);
  Key(memo, Qt::Key_Backspace);
  QTRY_COMPARE(BracketPixel(memo, 2), marked);

  // A long processed text is walked a slice at a time between events, to
  // the same blocks as FindStepBlocks finds.
  std::string program;
  for (int i = 0; i < 100000; ++i) program += "G1 X" + std::to_string(i) + "\r\n";
  memo->Lines().SetText(program);
  TStepSettings settings;
  settings.StartLineText = "7";
  memo->Lines().SetText(ConvertToSingleStep(memo->Lines(), settings));
  QVERIFY(w.form->Gcode1->LookingForStepBlocks());
  QCoreApplication::processEvents();
  QVERIFY(w.form->Gcode1->LookingForStepBlocks());
  QTRY_VERIFY(!w.form->Gcode1->LookingForStepBlocks());
  QCOMPARE(w.form->Gcode1->FoundStepBlocks(), FindStepBlocks(memo->Lines()));
  QCOMPARE(w.form->Gcode1->FoundStepBlocks()->start_line, std::int64_t{7});
}

void GcodeViewTest::removalIsOneUndoStep_data() {
  QTest::addColumn<std::string>("processed");
  QTest::addColumn<QString>("start_line");
  QTest::addColumn<std::string>("removed");
  QTest::addColumn<QString>("notice");
  const std::string program = Lines({"G0", "M301", "G04P500", "G1", "M301", "G04P500"});
  QTest::newRow("from the start line")
      << program << QStringLiteral("1") << Lines({"G0", "G1"})
      << QStringLiteral("已删除第 1 行起的 2 个单步段（M301 / G04P500），可用撤销恢复。");
  QTest::newRow("the start line holds none: from the earliest line")
      << program << QStringLiteral("7") << Lines({"G0", "G1"})
      << QStringLiteral(
             "第 7 行起没有单步段。已删除第 1 行起的 2 个单步段（M301 / G04P500），可用撤销恢复。");
  // Program lines that read like a block: the start line tells.
  const std::string lookalike =
      Lines({"G0", "M401", "G04P9", "G1", "M401", "G04P9", "G2", "M401", "G04P9"});
  QTest::newRow("blocks from a later start line")
      << lookalike << QStringLiteral("4") << Lines({"G0", "M401", "G04P9", "G1", "G2"})
      << QStringLiteral("已删除第 4 行起的 2 个单步段（M401 / G04P9），可用撤销恢复。");
  QTest::newRow("the earliest line can be inside the program")
      << lookalike << QStringLiteral("5") << Lines({"G0", "G1", "G2"})
      << QStringLiteral(
             "第 5 行起没有单步段。已删除第 1 行起的 3 个单步段（M401 / G04P9），可用撤销恢复。");
  QTest::newRow("no final break, GBK text")
      << std::string("(\xB5\xB6)\r\nM300\r\nG04P-5") << QStringLiteral("1")
      << std::string("(\xB5\xB6)\r\n")
      << QStringLiteral("已删除第 1 行起的 1 个单步段（M300 / G04P-5），可用撤销恢复。");
}

void GcodeViewTest::removalIsOneUndoStep() {
  QFETCH(std::string, processed);
  QFETCH(QString, start_line);
  QFETCH(std::string, removed);
  QFETCH(QString, notice);
  Window w;
  TMemo* memo = w.form->Memo1;
  w.form->Edit1->setText(start_line);
  memo->Lines().SetText(processed);
  memo->ClearUndoHistory();
  QMenu* menu = OpenContextMenu(memo);
  QAction* remove = Entry(menu, QStringLiteral("删除单步段"));
  QVERIFY(remove != nullptr && remove->isEnabled());
  remove->trigger();
  menu->close();
  QCOMPARE(w.Bytes(), removed);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, notice);
  QCOMPARE(w.fake.boxes[0].caption, kNotice);
  memo->Undo();
  QCOMPARE(w.Bytes(), processed);
  QVERIFY(!memo->CanUndo());
  memo->Redo();
  QCOMPARE(w.Bytes(), removed);
  // Nothing more to remove: the notice says so and the text stays.
  if (!w.form->Gcode1->FoundStepBlocks()) {
    QVERIFY(!w.form->Gcode1->DeleteStepBlocks());
    QCOMPARE(w.Bytes(), removed);
    QCOMPARE(w.fake.boxes.back().text, QStringLiteral("文本中没有单步段。"));
  }
}

void GcodeViewTest::processThenRemoveGivesTheTextBack() {
  Window w;
  TMemo* memo = w.form->Memo1;
  std::mt19937 random(21);
  const std::vector<std::string> pieces = {"G0",      " X1.5", "M3", "(\xB5\xB6)", "",  "M301",
                                           "G04P500", "\xB5",  ";",  "\x80",       "N5"};
  const std::vector<std::string> dwells = {"0", "500", "-5", "2147483647"};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const int lines = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      const int words = static_cast<int>(random() % 3);
      for (int k = 0; k < words; ++k) text += pieces[random() % pieces.size()];
      if (i + 1 < lines || random() % 2 == 0) text += random() % 4 == 0 ? "\n" : "\r\n";
    }
    memo->Lines().SetText(text);
    const std::string expected = EachLineEnded(memo->Lines());
    const auto n = static_cast<std::int64_t>(memo->Lines().LineCount());
    if (n == 0) continue;
    TStepSettings settings;
    settings.PortIndex = static_cast<std::int32_t>(random() % 17) - 1;
    settings.ContactIndex = static_cast<std::int32_t>(random() % 2);
    const auto start = 1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(n));
    settings.StartLineText = std::to_string(start);
    settings.DwellText = dwells[random() % dwells.size()];
    const std::string processed = ConvertToSingleStep(memo->Lines(), settings);
    memo->Lines().SetText(processed);
    QCOMPARE(w.form->Gcode1->FoundStepBlocks(), FindStepBlocks(memo->Lines()));
    w.form->Gcode1->SetStepStartLine(start);
    QVERIFY(w.form->Gcode1->DeleteStepBlocks());
    QCOMPARE(w.Bytes(), expected);
    memo->Undo();
    QCOMPARE(w.Bytes(), processed);
    memo->Redo();
    QCOMPARE(w.Bytes(), expected);
  }
}

namespace {

// Which of the lines [0, n) the gutter's bars mark.
std::vector<bool> Bars(GcodeView& gcode, std::size_t n) {
  std::vector<GutterMark> marks;
  gcode.Marks().MarksOf(0, n, marks);
  std::vector<bool> bars;
  for (const GutterMark& mark : marks) bars.push_back(mark.bar);
  return bars;
}

}  // namespace

void GcodeViewTest::barsFollowTheRulesOfTheStrip() {
  Window w;
  TMemo* memo = w.form->Memo1;
  GcodeView* gcode = w.form->Gcode1;
  memo->Lines().SetText(Lines({"%", "O1", "", "(X)", "G0 X1", "G1 X2", "M30", "%"}));
  StepRulesStrip* strip = gcode->RulesStrip();
  QVERIFY(strip->isHidden());
  QCOMPARE(Bars(*gcode, 8), std::vector<bool>(8, true));
  // Ticking the strip's toggles: the bars follow at once.
  gcode->ShowRules();
  QVERIFY(strip->isVisible() && strip->IsOpen());
  strip->findChild<QCheckBox*>(QStringLiteral("skipBlank"))->setChecked(true);
  strip->findChild<QCheckBox*>(QStringLiteral("skipEnd"))->setChecked(true);
  QTRY_VERIFY(!gcode->Marks().ReadingFacts());
  QCOMPARE(Bars(*gcode, 8), (std::vector<bool>{true, true, false, true, true, true, false, false}));
  strip->findChild<QLineEdit*>(QStringLiteral("every"))->setText(QStringLiteral("2"));
  QCOMPARE(Bars(*gcode, 8),
           (std::vector<bool>{true, false, false, true, false, true, false, false}));
  // The start line counts as well.
  w.form->Edit1->setText(QStringLiteral("4"));
  QCOMPARE(Bars(*gcode, 8),
           (std::vector<bool>{false, false, false, true, false, true, false, false}));
  // Closed, the strip keeps one line that says what is in force.
  strip->Close();
  QVERIFY(strip->isVisible());
  QCOMPARE(strip->findChild<QLabel*>(QStringLiteral("rulesSummary"))->text(),
           QStringLiteral("单步规则：跳过 空行 结束后；每 2 行"));
  // Every rule off: the strip takes no room, the bars are the plain ones.
  gcode->SetRules(TStepRules());
  QVERIFY(strip->isHidden());
  QCOMPARE(Bars(*gcode, 8), (std::vector<bool>{false, false, false, true, true, true, true, true}));
}

// The end line field is read by the number text rule; the quiet line says
// the line it reads, and that a text which is no number is no end line (the
// blocks then go on to the end, as the bars show).
void GcodeViewTest::summarySaysWhatTheEndLineIs_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("summary");
  QTest::addColumn<int>("bars");
  QTest::newRow("a number") << QStringLiteral("3") << QStringLiteral("单步规则：至第 3 行") << 3;
  QTest::newRow("hexadecimal") << QStringLiteral(" $4") << QStringLiteral("单步规则：至第 4 行")
                               << 4;
  QTest::newRow("a letter O for a zero")
      << QStringLiteral("1O") << QStringLiteral("单步规则：至行“1O”不是行号，不起作用") << 6;
}

void GcodeViewTest::summarySaysWhatTheEndLineIs() {
  QFETCH(QString, typed);
  QFETCH(QString, summary);
  QFETCH(int, bars);
  Window w;
  GcodeView* gcode = w.form->Gcode1;
  w.form->Memo1->Lines().SetText(Lines({"G0 X1", "G1 X2", "G1 X3", "G1 X4", "G1 X5", "M30"}));
  StepRulesStrip* strip = gcode->RulesStrip();
  gcode->ShowRules();
  strip->findChild<QLineEdit*>(QStringLiteral("endLine"))->setText(typed);
  strip->Close();
  QCOMPARE(strip->findChild<QLabel*>(QStringLiteral("rulesSummary"))->text(), summary);
  std::vector<bool> expected(6, false);
  for (int i = 0; i < bars; ++i) expected[static_cast<std::size_t>(i)] = true;
  QCOMPARE(Bars(*gcode, 6), expected);
}

// The block's lines typed in the strip go into the text in its encoding, as
// typed text does: a UTF-8 program gets UTF-8, also after the encoding is
// switched, and the removal by the same rules finds them.
void GcodeViewTest::blockLinesAreInTheTextsEncoding_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("switched");  // -1: as opened, else the code page switched to
  QTest::addColumn<QByteArray>("processed");
  QTest::newRow("GBK") << QByteArray("G1 (\xd6\xd0)\r\n") << -1
                       << QByteArray("G1 (\xd6\xd0)\r\nM01 (\xd4\xdd\xcd\xa3)\r\n");
  QTest::newRow("UTF-8") << QByteArray("G1 (\xe4\xb8\xad)\r\n") << -1
                         << QByteArray("G1 (\xe4\xb8\xad)\r\nM01 (\xe6\x9a\x82\xe5\x81\x9c)\r\n");
  QTest::newRow("ASCII switched to UTF-8")
      << QByteArray("G1\r\n") << int(CodePage::kUtf8)
      << QByteArray("G1\r\nM01 (\xe6\x9a\x82\xe5\x81\x9c)\r\n");
}

void GcodeViewTest::blockLinesAreInTheTextsEncoding() {
  QFETCH(QByteArray, file);
  QFETCH(int, switched);
  QFETCH(QByteArray, processed);
  TempDir dir;
  WriteFile(dir.File("p.nc"), file.toStdString());
  Window w;
  TMemo* memo = w.form->Memo1;
  GcodeView* gcode = w.form->Gcode1;
  w.fake.Confirm(QString::fromStdString(dir.File("p.nc")));
  w.form->Button1->click();
  QCOMPARE(w.Bytes(), file.toStdString());
  gcode->ShowRules();
  gcode->RulesStrip()
      ->findChild<QLineEdit*>(QStringLiteral("blockLines"))
      ->setText(QStringLiteral("M01 (暂停)"));
  if (switched >= 0) {
    memo->SwitchCodePage(static_cast<CodePage>(switched));
    QTRY_COMPARE(memo->code_page(), static_cast<CodePage>(switched));
  }
  w.form->Button2Click();
  QCOMPARE(w.Bytes(), processed.toStdString());
  QVERIFY(gcode->DeleteStepBlocks());
  QCOMPARE(w.Bytes(), file.toStdString());
}

void GcodeViewTest::processTakesTheRulesAndShowsTheCheck() {
  Window w;
  TMemo* memo = w.form->Memo1;
  GcodeView* gcode = w.form->Gcode1;
  const std::string text = Lines({"G41 X1", "", "G1 X2", "G40", "M30"});
  memo->Lines().SetText(text);
  TStepRules rules;
  rules.SkipBlank = true;
  gcode->SetRules(rules);
  w.form->Button2Click();
  TStepSettings settings;  // the window's as it starts: port 01, normally open, 500 ms
  QCOMPARE(w.Bytes(), Converted(text, settings, rules));
  QCOMPARE(w.fake.boxes.back().text, QStringLiteral("文件处理完成！"));
  // Compensation after lines 1 and 3, the end at line 5; each at its row in
  // the processed text.
  const std::vector<ProcessWarning>& warnings = gcode->Warnings();
  QCOMPARE(warnings.size(), std::size_t{3});
  QCOMPARE(warnings[0].line, std::int64_t{1});
  QCOMPARE(warnings[0].row, std::size_t{0});
  QCOMPARE(warnings[1].line, std::int64_t{3});
  QCOMPARE(warnings[1].row, std::size_t{4});
  QCOMPARE(warnings[2].kind, StepWarningKind::kEnd);
  QCOMPARE(warnings[2].row, std::size_t{10});
  QCOMPARE(memo->Lines().Line(warnings[2].row), std::string_view("M30"));
  QLabel* bar = gcode->RulesStrip()->findChild<QLabel*>(QStringLiteral("rulesWarnings"));
  QVERIFY(bar->isVisible());
  QVERIFY(bar->text().contains(QStringLiteral("3 条提醒")));
  gcode->GoToNextWarning();
  gcode->GoToNextWarning();
  QCOMPARE(memo->CaretPosition(), memo->Store().RowStart(4));
  // The removal by the same rules gives the text back; the warnings go.
  QVERIFY(gcode->DeleteStepBlocks());
  QCOMPARE(w.Bytes(), text);
  QVERIFY(gcode->Warnings().empty());
  QVERIFY(bar->isHidden());
  QCOMPARE(w.fake.boxes.back().text,
           QStringLiteral("已按单步规则删除 4 个单步段（M301 / G04P500），可用撤销恢复。"));
  // A text whose blocks are not where the rules put them stays as it is: the
  // plain conversion put a block after the blank line, so the line after the
  // one after it should be a block.
  const std::string plain = Converted(text, settings);
  memo->Lines().SetText(plain);
  QVERIFY(!gcode->DeleteStepBlocks());
  QCOMPARE(w.Bytes(), plain);
  QCOMPARE(w.fake.boxes.back().text,
           QStringLiteral("第 6 行不是单步规则在此处插入的单步段（应为“M301”），文本未改动。"));
}

void GcodeViewTest::checkCoversTheWholeText_data() {
  QTest::addColumn<int>("lines");  // plain lines before the last three
  QTest::addColumn<bool>("skip_blank");
  // The check runs beside the conversion: on a large text its last
  // warnings come long after the conversion's first slices.
  QTest::newRow("small") << 3 << false;
  QTest::newRow("large") << 200000 << false;
  QTest::newRow("large, with rules") << 200000 << true;
  QTest::newRow("empty") << -1 << false;
}

void GcodeViewTest::checkCoversTheWholeText() {
  QFETCH(int, lines);
  QFETCH(bool, skip_blank);
  Window w;
  TMemo* memo = w.form->Memo1;
  GcodeView* gcode = w.form->Gcode1;
  memo->Model().SetWorkLimits({std::size_t{64} << 10, 1000000});
  std::string text;
  if (lines >= 0) {
    for (int i = 0; i < lines; ++i) text += "G1 X2\r\n";
    text += "G41 X1\r\nG40\r\nM30\r\n";
  }
  memo->Lines().SetText(text);
  TStepRules rules;
  rules.SkipBlank = skip_blank;
  gcode->SetRules(rules);
  w.form->Button2Click();
  QCOMPARE(w.Bytes(), Converted(text, TStepSettings(), rules));
  QCOMPARE(w.fake.boxes.back().text, QStringLiteral("文件处理完成！"));
  QLabel* bar = gcode->RulesStrip()->findChild<QLabel*>(QStringLiteral("rulesWarnings"));
  const std::vector<ProcessWarning>& warnings = gcode->Warnings();
  if (lines < 0) {
    QVERIFY(warnings.empty());
    QVERIFY(bar->isHidden());
    return;
  }
  // Compensation after the third line from the end, the end at the last;
  // every line before them followed by a block of two lines.
  const auto count = static_cast<std::size_t>(lines);
  QCOMPARE(warnings.size(), std::size_t{2});
  QCOMPARE(warnings[0].kind, StepWarningKind::kComp);
  QCOMPARE(warnings[0].line, static_cast<std::int64_t>(count) + 1);
  QCOMPARE(warnings[0].row, count * 3);
  QCOMPARE(warnings[1].kind, StepWarningKind::kEnd);
  QCOMPARE(warnings[1].line, static_cast<std::int64_t>(count) + 3);
  QCOMPARE(warnings[1].row, count * 3 + 6);
  QCOMPARE(memo->Lines().Line(warnings[1].row), std::string_view("M30"));
  QVERIFY(bar->text().contains(QStringLiteral("2 条提醒")));
}

void GcodeViewTest::stopEndsTheCheckAndShowsNoWarnings_data() {
  QTest::addColumn<double>("stop_from");  // the first slice's fraction that stops
  QTest::newRow("at the first slice") << 0.0;
  QTest::newRow("while the rows are made") << 0.7;
}

void GcodeViewTest::stopEndsTheCheckAndShowsNoWarnings() {
  QFETCH(double, stop_from);
  Window w;
  TMemo* memo = w.form->Memo1;
  GcodeView* gcode = w.form->Gcode1;
  // A block after the end, found by the check whether or not it has got
  // there when the stop comes: a stopped Process shows none of it.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "G1 X2\r\n";
  text += "M30\r\nG1 X3\r\n";
  memo->Lines().SetText(text);
  QLabel* bar = gcode->RulesStrip()->findChild<QLabel*>(QStringLiteral("rulesWarnings"));
  const std::size_t boxes = w.fake.boxes.size();
  memo->Model().SetWorkLimits({std::size_t{16} << 10, 1000000});
  bool stopped = false;
  const QMetaObject::Connection each =
      QObject::connect(&memo->Model(), &MemoModel::SliceDone, memo, [&](double fraction) {
        if (!stopped && fraction >= stop_from) {
          stopped = true;
          memo->Model().Stop();
        }
      });
  w.form->Button2Click();
  QObject::disconnect(each);
  QVERIFY(stopped);
  QCOMPARE(w.Bytes(), text);
  QCOMPARE(w.fake.boxes.size(), boxes);
  QVERIFY(gcode->Warnings().empty());
  QVERIFY(bar->isHidden());
  // The next Process runs whole.
  w.form->Button2Click();
  QCOMPARE(w.Bytes(), Converted(text, TStepSettings()));
  // A block on the end and one after it.
  const std::vector<ProcessWarning>& warnings = gcode->Warnings();
  QCOMPARE(warnings.size(), std::size_t{2});
  QCOMPARE(warnings[0].kind, StepWarningKind::kEnd);
  QCOMPARE(warnings[0].row, std::size_t{600000});
  QCOMPARE(warnings[1].kind, StepWarningKind::kEnd);
  QCOMPARE(memo->Lines().Line(warnings[1].row), std::string_view("G1 X3"));
  QVERIFY(bar->text().contains(QStringLiteral("2 条提醒")));
}

QTEST_MAIN(GcodeViewTest)
#include "gcode_view_test.moc"

// The box's bar under keys as they arrive: find with its options over GBK,
// UTF-8 and invalid bytes, replace one and all with undo, go to line, the
// bar's keys and its progress display.
#include <QToolButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "testing/test_support.h"
#include "testing/memo_fixture.h"
#include "ui/textview/codecs/display_text.h"
#include "ui/textview/codecs/utf8_codec.h"

using namespace kvt7;
using namespace kvt7::ui;
using namespace kvt7::ui::testing;
using kvt7::testing::Escaped;

namespace {

using Span = std::pair<std::size_t, std::size_t>;

// A text with its expected matches between '[' and ']', '\n' for CR LF and
// U+F7xx for a byte the code page cannot read, made into the box's bytes and
// the spans of the matches.
struct Marked {
  std::string bytes;
  std::vector<Span> spans;
};

Marked Mark(const DisplayCodec& codec, const QString& marked) {
  Marked out;
  QString piece;
  std::size_t from = 0;
  for (const QChar c : marked) {
    if (c == QLatin1Char('[') || c == QLatin1Char(']')) {
      out.bytes += EncodeTyped(codec, piece);
      piece.clear();
      if (c == QLatin1Char('[')) {
        from = out.bytes.size();
      } else {
        out.spans.emplace_back(from, out.bytes.size());
      }
      continue;
    }
    piece += c;
  }
  out.bytes += EncodeTyped(codec, piece);
  return out;
}

const DisplayCodec& CodecOf(CodePage cp) {
  return cp == CodePage::kUtf8 ? static_cast<const DisplayCodec&>(Utf8Codec::Instance())
                               : static_cast<const DisplayCodec&>(GbkCodec::Instance());
}

QToolButton* Option(TMemo* memo, const QString& name) {
  for (QToolButton* button : memo->Bar()->findChildren<QToolButton*>()) {
    if (button->isCheckable() && button->toolTip() == name) return button;
  }
  return nullptr;
}

QPushButton* BarButton(TMemo* memo, const QString& text) {
  for (QPushButton* button : memo->Bar()->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// The box with `bytes` in code page `cp`, the caret at the start, the focus
// in the box and nothing to undo.
void Prepare(BareMemo& w, CodePage cp, const std::string& bytes) {
  TMemo* memo = w.memo;
  memo->SetCodePage(cp);
  memo->Lines().SetText(bytes);
  memo->ClearUndoHistory();
  memo->setFocus(Qt::MouseFocusReason);
  memo->SetSelection(0, 0);
}

// Opens the bar with `keys`, sets the options, types `pattern` and waits
// for the count.
void OpenAndType(TMemo* memo, Qt::Key key, const QString& pattern, bool match_case, bool whole,
                 bool regex) {
  Key(memo, key, Qt::ControlModifier);
  QVERIFY(memo->Bar()->isVisible());
  QLineEdit* edit = memo->Bar()->find_edit();
  QVERIFY(edit->hasFocus());
  Option(memo, QStringLiteral("区分大小写"))->setChecked(match_case);
  Option(memo, QStringLiteral("全字匹配"))->setChecked(whole);
  Option(memo, QStringLiteral("正则表达式"))->setChecked(regex);
  edit->clear();
  Type(edit, pattern);
  QTRY_VERIFY(!memo->FindBusy());
}

Span Selection(TMemo* memo) {
  return {std::min(memo->SelectionAnchor(), memo->CaretPosition()),
          std::max(memo->SelectionAnchor(), memo->CaretPosition())};
}

}  // namespace

Q_DECLARE_METATYPE(kvt7::CodePage)

class MemoFindTest : public QObject {
  Q_OBJECT
 private slots:
  void find_data();
  void find();
  void replaceAllUndoRedo_data();
  void replaceAllUndoRedo();
  void replaceOneByOne();
  void goToLine_data();
  void goToLine();
  void goToLineShowsTheLineNearTheMiddle();
  void barTakesRowsOfTheViewportAndEscCloses();
  void progressDisplayStopsOnEsc();
  void overlappingMatchHasNoPlaceInTheCount();
  void contextMenuOpensTheBar();
};

// Each row: the text with its matches marked, what is typed, the options.
// Enter goes through the matches in order and round to the first; Shift+F3
// goes back round to the last.
void MemoFindTest::find_data() {
  QTest::addColumn<CodePage>("cp");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<bool>("match_case");
  QTest::addColumn<bool>("whole");
  QTest::addColumn<bool>("regex");
  const CodePage gbk = CodePage::kGbk936;
  const CodePage utf8 = CodePage::kUtf8;
  auto row = [](const char* name, CodePage cp, const QString& text, const QString& pattern,
                bool match_case = true, bool whole = false, bool regex = false) {
    QTest::newRow(name) << cp << text << pattern << match_case << whole << regex;
  };
  row("GBK Chinese", gbk, QStringLiteral("[换刀]T1\nM6(刀[换刀])"), QStringLiteral("换刀"));
  // 刀具 is B5 B6 BE DF: B6 BE lies across two pairs.
  row("GBK never across pairs", gbk, QStringLiteral("(刀具)"), QStringLiteral("\uF7B6\uF7BE"));
  row("GBK invalid byte by its escape", gbk, QStringLiteral("X1[\uF780]Y2\nA[\uF780]"),
      QStringLiteral("\uF780"));
  row("GBK none", gbk, QStringLiteral("G1 X10\nG0 Z5"), QStringLiteral("换刀"));
  row("UTF-8 Chinese", utf8, QStringLiteral("[换刀]T1 ü[换刀]"), QStringLiteral("换刀"));
  // 换 is E6 8D A2: 8D alone matches only where it stands alone.
  row("UTF-8 byte inside a character", utf8, QStringLiteral("换 [\uF78D]"),
      QStringLiteral("\uF78D"));
  row("UTF-8 invalid byte", utf8, QStringLiteral("a[\uF7FF]b\n[\uF7FF]"), QStringLiteral("\uF7FF"));
  row("case ignored", gbk, QStringLiteral("[g1]x [G1]"), QStringLiteral("G1"), false);
  row("case kept", gbk, QStringLiteral("g1x [G1]"), QStringLiteral("G1"), true);
  row("whole words next to Chinese", gbk, QStringLiteral("(换刀[T2])T22 [T2]\nG1[T2]X5"),
      QStringLiteral("T2"), true, true);
  row("whole words in UTF-8", utf8, QStringLiteral("G1[X10]Y5 X100 AX10 X10.5 刀[X10]"),
      QStringLiteral("X10"), true, true);
  row("regex coordinates", gbk, QStringLiteral("G1[X10.5]Y2 [X-3]\n[X7]"),
      QStringLiteral("X-?\\d+(\\.\\d+)?"), true, false, true);
  row("regex Chinese class", gbk, QStringLiteral("T1([换刀]) M[刀]"), QStringLiteral("[换刀]+"),
      true, false, true);
  row("regex case ignored", utf8, QStringLiteral("[g1] [G2] g"), QStringLiteral("g\\d"), false,
      false, true);
  row("regex escape of a byte", gbk, QStringLiteral("N1[\uF780\uF7FF]\nN2"),
      QStringLiteral("[\uF780-\uF7FF]+"), true, false, true);
  row("regex never empty", gbk, QStringLiteral("[GG] X [G]"), QStringLiteral("G*"), true, false,
      true);
}

void MemoFindTest::find() {
  QFETCH(CodePage, cp);
  QFETCH(QString, text);
  QFETCH(QString, pattern);
  QFETCH(bool, match_case);
  QFETCH(bool, whole);
  QFETCH(bool, regex);
  BareMemo w;
  TMemo* memo = w.memo;
  const Marked marked = Mark(CodecOf(cp), text);
  Prepare(w, cp, marked.bytes);
  OpenAndType(memo, Qt::Key_F, pattern, match_case, whole, regex);
  QLineEdit* edit = memo->Bar()->find_edit();
  const std::size_t n = marked.spans.size();
  if (n == 0) {
    QCOMPARE(memo->Bar()->Status(), QStringLiteral("未找到"));
    Key(edit, Qt::Key_Return);
    QTRY_VERIFY(!memo->FindBusy());
    QCOMPARE(Selection(memo), Span(0, 0));
    QCOMPARE(memo->Bar()->Status(), QStringLiteral("未找到"));
    return;
  }
  QCOMPARE(memo->Bar()->Status(), QStringLiteral("共 %1 个").arg(n));
  for (std::size_t i = 0; i <= n; ++i) {
    Key(edit, Qt::Key_Return);
    QTRY_VERIFY(!memo->FindBusy());
    QCOMPARE(Selection(memo), marked.spans[i % n]);
    QCOMPARE(memo->Bar()->Status(), QStringLiteral("%1 / %2").arg(i % n + 1).arg(n));
  }
  // Back from the first: round to the last, then the one before it.
  Key(edit, Qt::Key_F3, Qt::ShiftModifier);
  QTRY_VERIFY(!memo->FindBusy());
  QCOMPARE(Selection(memo), marked.spans[n - 1]);
  QCOMPARE(memo->Bar()->Status(), QStringLiteral("%1 / %1").arg(n));
  if (n > 1) {
    Key(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_VERIFY(!memo->FindBusy());
    QCOMPARE(Selection(memo), marked.spans[n - 2]);
  }
  QCOMPARE(memo->Lines().Text(), std::string_view(marked.bytes));
}

// Matches overlap where the pattern can start inside itself: the count takes
// them one after the other ("00" once in "G000"), and a match found going
// back from the end (the one at 2) overlaps the counted one: it has no place
// in the count.
void MemoFindTest::overlappingMatchHasNoPlaceInTheCount() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, CodePage::kGbk936, "G000");
  OpenAndType(memo, Qt::Key_F, QStringLiteral("00"), true, false, false);
  QCOMPARE(memo->Bar()->Status(), QStringLiteral("共 1 个"));
  memo->SetSelection(4, 4);
  Key(memo->Bar()->find_edit(), Qt::Key_F3, Qt::ShiftModifier);
  QTRY_VERIFY(!memo->FindBusy());
  QCOMPARE(Selection(memo), Span(2, 4));
  QCOMPARE(memo->Bar()->Status(), QStringLiteral("共 1 个"));
  Key(memo->Bar()->find_edit(), Qt::Key_Return);
  QTRY_VERIFY(!memo->FindBusy());
  QCOMPARE(Selection(memo), Span(1, 3));
  QCOMPARE(memo->Bar()->Status(), QStringLiteral("1 / 1"));
}

// Replace all: the text outside the matches stays byte for byte, one undo
// step brings the text back and redo the replacement.
void MemoFindTest::replaceAllUndoRedo_data() {
  QTest::addColumn<CodePage>("cp");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("replacement");
  QTest::addColumn<bool>("regex");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("count");
  const CodePage gbk = CodePage::kGbk936;
  const CodePage utf8 = CodePage::kUtf8;
  QTest::newRow("GBK tool change")
      << gbk << QStringLiteral("T1 M6(换刀)\n\uF780G0 T1\nT11") << QStringLiteral("T1")
      << QStringLiteral("T2") << false << QStringLiteral("T2 M6(换刀)\n\uF780G0 T2\nT21") << 3;
  QTest::newRow("GBK Chinese to Chinese")
      << gbk << QStringLiteral("(换刀)\uF7FF\n(换刀)") << QStringLiteral("换刀")
      << QStringLiteral("刀具") << false << QStringLiteral("(刀具)\uF7FF\n(刀具)") << 2;
  QTest::newRow("UTF-8 invalid bytes replaced")
      << utf8 << QStringLiteral("a\uF7FFb\uF7FF\n刀") << QStringLiteral("\uF7FF")
      << QStringLiteral("?") << false << QStringLiteral("a?b?\n刀") << 2;
  QTest::newRow("shorter, to nothing")
      << gbk << QStringLiteral("N10 G1\nN20 G1") << QStringLiteral("N") << QString() << false
      << QStringLiteral("10 G1\n20 G1") << 2;
  QTest::newRow("regex") << gbk << QStringLiteral("X1.5 Y2\nX-30 \uF780")
                         << QStringLiteral("X-?[0-9.]+") << QStringLiteral("X0") << true
                         << QStringLiteral("X0 Y2\nX0 \uF780") << 2;
  // Groups put into the replacement; matches of many sizes, one growing
  // and one shrinking, a Chinese group moved; \\ and $$ stand for themselves.
  QTest::newRow("regex groups") << gbk << QStringLiteral("G1 X10.5 Y2(换刀)\nX-3 \uF780(刀)")
                                << QStringLiteral("X(-?)([0-9.]+)|\\((\\S+)\\)")
                                << QStringLiteral("X$2\\1<\\3>$$\\\\") << true
                                << QStringLiteral(
                                       "G1 X10.5<>$\\ Y2X<换刀>$\\\nX3-<>$\\ \uF780X<刀>$\\")
                                << 4;
  QTest::newRow("regex in UTF-8, a group of nothing")
      << utf8 << QStringLiteral("N1 G0\nN22 G1 ü") << QStringLiteral("N(\\d+)( ?)(x?)")
      << QStringLiteral("(\\1)\\3") << true << QStringLiteral("(1)G0\n(22)G1 ü") << 2;
}

void MemoFindTest::replaceAllUndoRedo() {
  QFETCH(CodePage, cp);
  QFETCH(QString, text);
  QFETCH(QString, pattern);
  QFETCH(QString, replacement);
  QFETCH(bool, regex);
  QFETCH(QString, expected);
  QFETCH(int, count);
  BareMemo w;
  TMemo* memo = w.memo;
  const std::string before = EncodeTyped(CodecOf(cp), text);
  const std::string after = EncodeTyped(CodecOf(cp), expected);
  Prepare(w, cp, before);
  OpenAndType(memo, Qt::Key_H, pattern, true, false, regex);
  QLineEdit* with = memo->Bar()->replace_edit();
  QVERIFY(with->isVisible());
  with->setFocus();
  Type(with, replacement);
  Key(with, Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(Escaped(memo->Lines().Text()), Escaped(after));
  QCOMPARE(memo->Bar()->Status(), QStringLiteral("已替换 %1 处").arg(count));
  memo->setFocus();
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Escaped(memo->Lines().Text()), Escaped(before));
  QVERIFY(!memo->CanUndo());
  Key(memo, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(Escaped(memo->Lines().Text()), Escaped(after));
}

// Enter in the replacement replaces the selected match and selects the
// next; each replacement is an undo step of its own.
void MemoFindTest::replaceOneByOne() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, CodePage::kGbk936, Gbk(QStringLiteral("T1 (换刀)\nT1 T1")));
  OpenAndType(memo, Qt::Key_H, QStringLiteral("T1"), true, false, false);
  QLineEdit* with = memo->Bar()->replace_edit();
  with->setFocus();
  Type(with, QStringLiteral("T7"));
  Key(with, Qt::Key_Return);  // nothing selected: selects the first
  QCOMPARE(Selection(memo), Span(0, 2));
  Key(with, Qt::Key_Return);
  QCOMPARE(memo->Lines().Text(), Gbk(QStringLiteral("T7 (换刀)\nT1 T1")));
  const std::size_t second = Gbk(QStringLiteral("T7 (换刀)\n")).size();
  QCOMPARE(Selection(memo), Span(second, second + 2));
  Key(with, Qt::Key_Return);
  Key(with, Qt::Key_Return);
  QCOMPARE(memo->Lines().Text(), Gbk(QStringLiteral("T7 (换刀)\nT7 T7")));
  QTRY_COMPARE(memo->Bar()->Status(), QStringLiteral("未找到"));
  memo->Undo();
  QCOMPARE(memo->Lines().Text(), Gbk(QStringLiteral("T7 (换刀)\nT7 T1")));
  Click(BarButton(memo, QStringLiteral("全部替换")));
  QCOMPARE(memo->Lines().Text(), Gbk(QStringLiteral("T7 (换刀)\nT7 T7")));
  QCOMPARE(memo->Bar()->Status(), QStringLiteral("已替换 1 处"));
}

// Lines count from 1 as the start-line field does; a line outside the text
// goes to the nearest one with a note in the bar, which stays open.
void MemoFindTest::goToLine_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("row");
  QTest::addColumn<bool>("in_range");
  QTest::newRow("first") << QStringLiteral("1") << 0 << true;
  QTest::newRow("third") << QStringLiteral("3") << 2 << true;
  QTest::newRow("last") << QStringLiteral("4") << 3 << true;
  QTest::newRow("zero") << QStringLiteral("0") << 0 << false;
  QTest::newRow("past the end") << QStringLiteral("99") << 3 << false;
  QTest::newRow("huge") << QStringLiteral("999999999999") << 3 << false;
  QTest::newRow("empty") << QString() << 0 << false;
}

void MemoFindTest::goToLine() {
  QFETCH(QString, typed);
  QFETCH(int, row);
  QFETCH(bool, in_range);
  BareMemo w;
  TMemo* memo = w.memo;
  const std::string text = Gbk(QStringLiteral("%\nN1 (换刀)\nN2 G0\nM30\n"));
  const std::size_t starts[] = {0, 3, text.find("N2"), text.find("M30")};
  Prepare(w, CodePage::kGbk936, text);
  memo->SetSelection(5, 5);
  Key(memo, Qt::Key_G, Qt::ControlModifier);
  QLineEdit* line = memo->Bar()->line_edit();
  QVERIFY(line->hasFocus());
  QCOMPARE(line->text(), QStringLiteral("2"));  // the caret's line
  line->clear();
  Type(line, typed);
  Key(line, Qt::Key_Return);
  QCOMPARE(memo->CaretPosition(), starts[row]);
  QVERIFY(!memo->HasSelection());
  QCOMPARE(memo->Bar()->isVisible(), !in_range);
  if (in_range) {
    QVERIFY(memo->hasFocus());
  } else {
    QCOMPARE(memo->Bar()->Status(), QStringLiteral("共 4 行，已转到第 %1 行").arg(row + 1));
  }
}

void MemoFindTest::goToLineShowsTheLineNearTheMiddle() {
  BareMemo w;
  TMemo* memo = w.memo;
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "N" + std::to_string(i) + " G1 X1\r\n";
  Prepare(w, CodePage::kGbk936, text);
  QVERIFY(!memo->GoToLine(5000));
  QVERIFY(memo->GoToLine(1000));
  QCOMPARE(memo->CaretPosition(), text.find("N1000 "));
  const int shown = memo->viewport()->height() / memo->CaretRect().height();
  const auto first = static_cast<int>(memo->FirstVisibleRow());
  QVERIFY2(std::abs(999 - (first + shown / 2)) <= 1,
           qPrintable(QStringLiteral("first row %1 of %2 shown").arg(first).arg(shown)));
}

// The box keeps its place and size; the bar takes rows of its viewport and
// gives them back when Esc closes it, the focus back in the box.
void MemoFindTest::barTakesRowsOfTheViewportAndEscCloses() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, CodePage::kGbk936, "T1 T2\r\nT1");
  const QRect box = memo->geometry();
  const int rows = memo->viewport()->height();
  Key(memo, Qt::Key_F, Qt::ControlModifier);
  QVERIFY(memo->Bar()->isVisible());
  QCOMPARE(memo->geometry(), box);
  QVERIFY(memo->viewport()->height() < rows);
  const QRect bar = memo->Bar()->geometry();
  QCOMPARE(bar.top(), memo->viewport()->geometry().bottom() + 1);
  QVERIFY(bar.bottom() < memo->horizontalScrollBar()->mapTo(memo, QPoint(0, 0)).y());
  Type(memo->Bar()->find_edit(), QStringLiteral("T1"));
  Key(memo->Bar()->find_edit(), Qt::Key_F3);
  QCOMPARE(Selection(memo), Span(0, 2));
  Key(memo->Bar()->find_edit(), Qt::Key_Escape);
  QVERIFY(!memo->Bar()->isVisible());
  QCOMPARE(memo->viewport()->height(), rows);
  QVERIFY(memo->hasFocus());
  // F3 in the box finds the bar's text again; Ctrl+F brings it back with
  // the selection to find.
  Key(memo, Qt::Key_F3);
  QTRY_COMPARE(Selection(memo), Span(7, 9));
  memo->SetSelection(3, 5);
  Key(memo, Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(memo->Bar()->FindText(), QStringLiteral("T2"));
  memo->setFocus();
  Key(memo, Qt::Key_Escape);
  QVERIFY(!memo->Bar()->isVisible());
}

void MemoFindTest::progressDisplayStopsOnEsc() {
  BareMemo w;
  TMemo* memo = w.memo;
  MemoBar* bar = memo->Bar();
  QSignalSpy stop(bar, &MemoBar::stopRequested);
  const int rows = memo->viewport()->height();
  bar->ShowProgress(QStringLiteral("正在处理"), 0.25);
  QVERIFY(bar->isVisible() && bar->ProgressShown());
  QVERIFY(memo->viewport()->height() < rows);
  memo->setFocus();
  Key(memo, Qt::Key_Escape);
  QCOMPARE(stop.count(), 1);
  QVERIFY(bar->isVisible());  // the work decides when it ends
  bar->HideProgress();
  QVERIFY(!bar->isVisible());
  QCOMPARE(memo->viewport()->height(), rows);
  // Over find, which comes back when the work ends.
  Key(memo, Qt::Key_F, Qt::ControlModifier);
  bar->ShowProgress(QStringLiteral("正在处理"), -1);
  QVERIFY(!bar->find_edit()->isVisible());
  bar->HideProgress();
  QVERIFY(bar->find_edit()->isVisible());
  QCOMPARE(stop.count(), 1);
}

void MemoFindTest::contextMenuOpensTheBar() {
  BareMemo w;
  TMemo* memo = w.memo;
  memo->setFocus();
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          memo->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(memo->viewport(), &event);
  QMenu* menu = nullptr;
  QTRY_VERIFY((menu = memo->findChild<QMenu*>()) != nullptr);
  QAction* go = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == QStringLiteral("转到行…")) go = action;
  }
  QVERIFY(go != nullptr);
  go->trigger();
  QCOMPARE(memo->Bar()->mode(), MemoBar::Mode::kGoTo);
}

QTEST_MAIN(MemoFindTest)
#include "memo_find_test.moc"

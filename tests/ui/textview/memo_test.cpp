// The text box under keys, mouse, clipboard, input method and drops, sent as
// real input arrives; undo across whole-text changes; its encodings. In a
// bare window of its own (testing/memo_fixture.h); the box inside the real
// window is tested in tests/ui/window/memo_window_test.cpp.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <optional>

#include "core/text/line_breaks.h"
#include "testing/test_support.h"
#include "testing/memo_input.h"
#include "testing/memo_fixture.h"
#include "ui/textview/memo_bar.h"

using namespace kvt7;
using namespace kvt7::ui;
using namespace kvt7::ui::testing;
using kvt7::testing::Escaped;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;

Q_DECLARE_METATYPE(std::string)

namespace {

// One key of a table: a key with modifiers, or typed text.
struct Stroke {
  Qt::Key key = Qt::Key_unknown;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  QString text;
};
using Strokes = QList<Stroke>;

Stroke K(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {key, mods, {}}; }
Stroke T(const QString& text) { return {Qt::Key_unknown, Qt::NoModifier, text}; }

// "(刀具)" in GBK, and bytes that GBK cannot read.
const std::string kTool = "(\xB5\xB6\xBE\xDF)";

// Sets the box's bytes and puts the caret at `caret` with the keyboard's
// focus in the box.
void Prepare(BareMemo& w, const std::string& bytes, std::size_t caret) {
  PrepareBox(w.memo, bytes, caret);
}

}  // namespace

Q_DECLARE_METATYPE(Strokes)

class MemoTest : public QObject {
  Q_OBJECT
 private slots:
  void keys_data();
  void keys();
  void tabMovesTheFocusOn();
  void verticalMovesKeepTheColumn();
  void mouseSelection();
  void clipboardIsByteExact();
  void pastedBreaksBecomeCrLf();
  void inputMethodPreeditAndCommit();
  void compositionStaysWhenUndoOrReplaceAllIsRefused();
  void droppedTextIsInserted();
  void undoGroupsTyping();
  void contextMenuOffersTheEditCommands();
  void switchThatKeepsTheBytesIsAStepOfItsOwn();
  void accessibleTextAndCaret();
  void longLineScrollsSideways();
  void veryLongRowIsMeasuredInTurns();
};

void MemoTest::keys_data() {
  QTest::addColumn<std::string>("before");
  QTest::addColumn<int>("caret");
  QTest::addColumn<Strokes>("strokes");
  QTest::addColumn<std::string>("after");
  QTest::addColumn<int>("caret_after");

  const std::string two = "G0 X1\r\nM30";
  QTest::newRow("backspace over a GBK pair")
      << kTool << 5 << Strokes{K(Qt::Key_Backspace)} << std::string("(\xB5\xB6)") << 3;
  QTest::newRow("delete over a GBK pair")
      << kTool << 1 << Strokes{K(Qt::Key_Delete)} << std::string("(\xBE\xDF)") << 1;
  QTest::newRow("backspace over one escaped byte") << std::string(
                                                          "A\x80\xFF"
                                                          "B")
                                                   << 3 << Strokes{K(Qt::Key_Backspace)}
                                                   << std::string(
                                                          "A\x80"
                                                          "B")
                                                   << 2;
  QTest::newRow("an invalid pair is two characters") << std::string(
                                                            "A\x81\x7F"
                                                            "B")
                                                     << 3 << Strokes{K(Qt::Key_Backspace)}
                                                     << std::string(
                                                            "A\x81"
                                                            "B")
                                                     << 2;
  QTest::newRow("backspace at a line start joins the lines")
      << two << 7 << Strokes{K(Qt::Key_Backspace)} << std::string("G0 X1M30") << 5;
  QTest::newRow("delete at a line end joins the lines")
      << two << 5 << Strokes{K(Qt::Key_Delete)} << std::string("G0 X1M30") << 5;
  QTest::newRow("enter inserts CR LF")
      << two << 2 << Strokes{K(Qt::Key_Return)} << std::string("G0\r\n X1\r\nM30") << 4;
  QTest::newRow("keypad enter too")
      << two << 10 << Strokes{K(Qt::Key_Enter, Qt::KeypadModifier)} << two + "\r\n"
      << 12;
  QTest::newRow("typed Chinese becomes GBK, the euro sign ?")
      << std::string() << 0 << Strokes{T(QStringLiteral("(刀具)€"))} << kTool + "?" << 7;
  QTest::newRow("typing replaces the selection")
      << two << 0 << Strokes{K(Qt::Key_End, Qt::ShiftModifier), T(QStringLiteral("G1"))}
      << std::string("G1\r\nM30") << 2;
  QTest::newRow("right and left step over a pair and over CR LF")
      << kTool + "\r\nM" << 0
      << Strokes{K(Qt::Key_Right), K(Qt::Key_Right), K(Qt::Key_Right),      K(Qt::Key_Right),
                 K(Qt::Key_Right), K(Qt::Key_Left),  T(QStringLiteral("x"))}
      << std::string("(\xB5\xB6\xBE\xDF)x\r\nM") << 7;
  QTest::newRow("home and end") << two << 9
                                << Strokes{K(Qt::Key_Home), T(QStringLiteral("N2 ")), K(Qt::Key_Up),
                                           K(Qt::Key_End), T(QStringLiteral(";"))}
                                << std::string("G0 X1;\r\nN2 M30") << 6;
  QTest::newRow("ctrl+home and ctrl+end")
      << two << 3
      << Strokes{K(Qt::Key_End, Qt::ControlModifier), T(QStringLiteral("!")),
                 K(Qt::Key_Home, Qt::ControlModifier), T(QStringLiteral("%"))}
      << std::string("%G0 X1\r\nM30!") << 1;
  QTest::newRow("ctrl+right and ctrl+left by words")
      << std::string("G01 X-12.5 Y3") << 0
      << Strokes{K(Qt::Key_Right, Qt::ControlModifier),
                 K(Qt::Key_Right, Qt::ControlModifier),
                 T(QStringLiteral("|")),
                 K(Qt::Key_Left, Qt::ControlModifier),
                 K(Qt::Key_Left, Qt::ControlModifier),
                 T(QStringLiteral("^"))}
      << std::string("G01 ^X-12.5 |Y3") << 5;
  QTest::newRow("shift+right selects, delete removes the selection")
      << kTool << 0
      << Strokes{K(Qt::Key_Right, Qt::ShiftModifier), K(Qt::Key_Right, Qt::ShiftModifier),
                 K(Qt::Key_Delete)}
      << std::string("\xBE\xDF)") << 0;
  QTest::newRow("select all and delete")
      << two << 3 << Strokes{K(Qt::Key_A, Qt::ControlModifier), K(Qt::Key_Backspace)}
      << std::string() << 0;
  QTest::newRow("ctrl+backspace deletes the word before")
      << std::string("G01 X10") << 7 << Strokes{K(Qt::Key_Backspace, Qt::ControlModifier)}
      << std::string("G01 ") << 4;
}

void MemoTest::keys() {
  QFETCH(std::string, before);
  QFETCH(int, caret);
  QFETCH(Strokes, strokes);
  QFETCH(std::string, after);
  QFETCH(int, caret_after);
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, before, static_cast<std::size_t>(caret));
  for (const Stroke& s : strokes) {
    if (s.text.isEmpty()) {
      Key(memo, s.key, s.mods);
    } else {
      Type(memo, s.text);
    }
  }
  QCOMPARE(Escaped(w.Bytes()), Escaped(after));
  QCOMPARE(memo->CaretPosition(), static_cast<std::size_t>(caret_after));
}

void MemoTest::tabMovesTheFocusOn() {
  BareMemo w;
  Prepare(w, "G0", 1);
  Key(w.memo, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.next));
  QCOMPARE(w.Bytes(), std::string("G0"));
  Key(w.next, Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.memo));
}

void MemoTest::verticalMovesKeepTheColumn() {
  BareMemo w;
  TMemo* memo = w.memo;
  std::string text;
  for (int i = 0; i < 200; ++i) text += (i % 2 ? "N1 G01 X10 Y20\r\n" : "N\r\n");
  Prepare(w, text, 10);
  // Down over a short line and back to a long one keeps the x it started at.
  Key(memo, Qt::Key_Down);
  QCOMPARE(memo->CaretPosition(), std::size_t{20});  // the end of "N"
  Key(memo, Qt::Key_Down);
  QCOMPARE(memo->CaretPosition(), std::size_t{22} + 7);
  // A page down moves a page of rows and scrolls with it.
  Key(memo, Qt::Key_PageDown);
  QVERIFY(memo->FirstVisibleRow() > 0);
  QVERIFY(memo->CaretRect().top() >= 0);
  QVERIFY(memo->CaretRect().bottom() <= memo->viewport()->height());
  Key(memo, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(memo->CaretPosition(), text.size());
  QVERIFY(memo->CaretRect().bottom() <= memo->viewport()->height());
}

void MemoTest::mouseSelection() {
  BareMemo w;
  TMemo* memo = w.memo;
  const std::string text = "G01 X10\r\n" + kTool + " Y2\r\nM30";
  Prepare(w, text, 0);
  QWindow* window = WindowOf(memo);
  // A click puts the caret at the character under the mouse.
  ClickAt(memo, 10);
  QCOMPARE(memo->CaretPosition(), std::size_t{10});
  QVERIFY(!memo->HasSelection());
  // Shift+click extends the selection from there.
  ClickAt(memo, 21, Qt::ShiftModifier);
  QCOMPARE(memo->SelectionAnchor(), std::size_t{10});
  QCOMPARE(memo->CaretPosition(), std::size_t{21});
  // A drag selects from the press to the release.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, PointAt(memo, 4));
  QTest::mouseMove(window, PointAt(memo, 14));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, PointAt(memo, 14));
  QCOMPARE(memo->SelectionAnchor(), std::size_t{4});
  QCOMPARE(memo->CaretPosition(), std::size_t{14});
  // A double click selects a word.
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, PointAt(memo, 5));
  QCOMPARE(memo->SelectedBytes(), std::string("X10"));
  // A click below the last line goes to the end of the text.
  QTest::mouseClick(
      window, Qt::LeftButton, Qt::NoModifier,
      InWindow(memo, QPoint(memo->viewport()->width() / 2, memo->viewport()->height() - 5)));
  QCOMPARE(memo->CaretPosition(), text.size());
  // A click in the line numbers, left of the viewport, puts the caret at the
  // start of that line.
  const int line = memo->CaretRect().height();
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                    InWindow(memo, QPoint(-memo->GutterWidth() / 2, line + line / 2)));
  QCOMPARE(memo->CaretPosition(), std::size_t{9});
  QVERIFY(!memo->HasSelection());
}

void MemoTest::clipboardIsByteExact() {
  BareMemo w;
  TMemo* memo = w.memo;
  const std::string odd =
      "A\x80\xFF\x81\x0D"
      "B" +
      kTool;
  Prepare(w, odd + "\r\nM30", 0);
  memo->SetSelection(0, odd.size());
  Key(memo, Qt::Key_C, Qt::ControlModifier);
  // Other programs get the text as it is shown.
  QCOMPARE(QApplication::clipboard()->text().right(4), QStringLiteral("(刀具)"));
  Key(memo, Qt::Key_End, Qt::ControlModifier);
  Key(memo, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(Escaped(w.Bytes()), Escaped(odd + "\r\nM30" + odd));
  // Cut takes the bytes away, undo brings them back.
  memo->SetSelection(0, odd.size());
  Key(memo, Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(Escaped(w.Bytes()), Escaped("\r\nM30" + odd));
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Escaped(w.Bytes()), Escaped(odd + "\r\nM30" + odd));
}

void MemoTest::pastedBreaksBecomeCrLf() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, "", 0);
  QApplication::clipboard()->setText(QStringLiteral("G0\r\nG1\nG2\rM30 刀"));
  Key(memo, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(Escaped(w.Bytes()), Escaped("G0\r\nG1\r\nG2\r\nM30 \xB5\xB6"));
  QCOMPARE(memo->Lines().LineCount(), std::size_t{4});
}

void MemoTest::inputMethodPreeditAndCommit() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, "G0 ", 3);
  const QRect caret = memo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  QVERIFY(memo->inputMethodQuery(Qt::ImEnabled).toBool());
  QVERIFY(memo->rect().contains(caret.center()));

  // While composing, the text is shown at the caret but not in the bytes.
  QInputMethodEvent compose(QStringLiteral("dao"), {});
  QApplication::sendEvent(QApplication::focusObject(), &compose);
  QCOMPARE(w.Bytes(), std::string("G0 "));
  const QImage composing = memo->viewport()->grab().toImage();

  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("刀具"));
  QApplication::sendEvent(QApplication::focusObject(), &commit);
  QCOMPARE(Escaped(w.Bytes()), Escaped("G0 \xB5\xB6\xBE\xDF"));
  QCOMPARE(memo->CaretPosition(), std::size_t{7});
  QVERIFY(memo->viewport()->grab().toImage() != composing);
  QCOMPARE(memo->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("G0 刀具"));
  QCOMPARE(memo->inputMethodQuery(Qt::ImCursorPosition).toInt(), 5);
  // The input method's commit is one undo step.
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), std::string("G0 "));
}

// While a job runs, an undo, a redo or a replace-all is refused whole: the
// text being composed is not put in first, and so not lost either.
void MemoTest::compositionStaysWhenUndoOrReplaceAllIsRefused() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, "G0 ", 3);
  Type(memo, QStringLiteral("X"));
  Key(memo, Qt::Key_Z, Qt::ControlModifier);  // a step to redo, one to undo
  Type(memo, QStringLiteral("Y"));
  memo->ShowReplace();
  memo->Bar()->find_edit()->setText(QStringLiteral("G0"));
  memo->Bar()->replace_edit()->setText(QStringLiteral("G1"));
  memo->setFocus(Qt::OtherFocusReason);
  QInputMethodEvent compose(QStringLiteral("dao"), {});
  QApplication::sendEvent(memo, &compose);
  const std::string before = w.Bytes();
  const QImage composing = memo->viewport()->grab().toImage();
  const std::function<void()> attempts[] = {[memo] { memo->Undo(); }, [memo] { memo->Redo(); },
                                            [memo] { memo->ReplaceAllMatches(); }};
  for (const auto& attempt : attempts) {
    bool tried = false;
    QVERIFY(memo->Model().RunLongWork(QString(), [&](std::size_t) -> std::optional<double> {
      if (tried) return std::nullopt;
      tried = true;
      attempt();
      return 0.5;
    }));
    QCOMPARE(w.Bytes(), before);
    QVERIFY(memo->viewport()->grab().toImage() == composing);
  }
  // Once the job has ended, the composition goes in before the undo.
  memo->Undo();
  QCOMPARE(w.Bytes(), before);
  QVERIFY(memo->viewport()->grab().toImage() != composing);
}

void MemoTest::droppedTextIsInserted() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, "G0\r\nM30", 0);
  QMimeData mime;
  mime.setText(QStringLiteral("(刀具)"));
  const QPointF at = memo->PointOf(4) + QPoint(1, 3);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &drop);
  QCOMPARE(Escaped(w.Bytes()), Escaped("G0\r\n" + kTool + "M30"));
}

void MemoTest::undoGroupsTyping() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, "G0", 2);
  Type(memo, QStringLiteral(" X10"));
  Key(memo, Qt::Key_Return);
  Type(memo, QStringLiteral("M30"));
  QCOMPARE(w.Bytes(), std::string("G0 X10\r\nM30"));
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), std::string("G0 X10\r\n"));
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), std::string("G0 X10"));
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), std::string("G0"));
  Key(memo, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), std::string("G0 X10"));
  Key(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(w.Bytes(), std::string("G0 X10\r\n"));
  // Backspaces in a row are one step too; a new edit ends the redo steps.
  Key(memo, Qt::Key_Backspace);
  Key(memo, Qt::Key_Backspace);
  Key(memo, Qt::Key_Backspace);
  QCOMPARE(w.Bytes(), std::string("G0 X"));
  QVERIFY(!memo->CanRedo());
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), std::string("G0 X10\r\n"));
}

void MemoTest::contextMenuOffersTheEditCommands() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, "G0 X1", 0);
  memo->SetSelection(0, 2);
  QContextMenuEvent event(QContextMenuEvent::Mouse, memo->PointOf(1),
                          memo->viewport()->mapToGlobal(memo->PointOf(1)));
  QApplication::sendEvent(memo->viewport(), &event);
  QMenu* menu = memo->findChild<QMenu*>();
  QVERIFY(menu != nullptr);
  QStringList enabled;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->isEnabled()) enabled << action->shortcut().toString();
  }
  // Undo has nothing yet; cut, copy, delete and select all apply.
  QVERIFY(!enabled.contains(QKeySequence(QKeySequence::Undo).toString()));
  QVERIFY(enabled.contains(QKeySequence(QKeySequence::Cut).toString()));
  QVERIFY(enabled.contains(QKeySequence(QKeySequence::Copy).toString()));
  QVERIFY(enabled.contains(QKeySequence(QKeySequence::SelectAll).toString()));
  // Find, replace and go to line open the box's bar.
  QVERIFY(enabled.contains(QKeySequence(Qt::CTRL | Qt::Key_F).toString()));
  QVERIFY(enabled.contains(QKeySequence(Qt::CTRL | Qt::Key_H).toString()));
  QVERIFY(enabled.contains(QKeySequence(Qt::CTRL | Qt::Key_G).toString()));
  // The box alone, with the status line's switch: the window's own entries
  // and the G-code room's are added from outside (memo_window_test,
  // gcode_view_test).
  QCOMPARE(menu->actions().size(), 18);
  menu->close();
}

void MemoTest::switchThatKeepsTheBytesIsAStepOfItsOwn() {
  // ASCII and GBK pairs away from the breaks read the same bytes in UTF-8.
  const std::string text = "G00 X0 (\xB5\xB6)\r\nM30\r\n";
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, text, 5);
  QVERIFY(ChooseEncoding(memo, QStringLiteral("按 UTF-8 显示")));
  QCOMPARE(memo->code_page(), CodePage::kUtf8);
  QCOMPARE(Escaped(w.Bytes()), Escaped(text));
  QCOMPARE(memo->CaretPosition(), std::size_t{5});  // the caret stays where it was
  QTRY_VERIFY(memo->hasFocus());
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(memo->code_page(), CodePage::kGbk936);
  QCOMPARE(Escaped(w.Bytes()), Escaped(text));
  QCOMPARE(memo->CaretPosition(), std::size_t{5});
  QVERIFY(!memo->CanUndo());
  QVERIFY(memo->toPlainText().contains(QStringLiteral("刀")));
}

void MemoTest::accessibleTextAndCaret() {
  BareMemo w;
  TMemo* memo = w.memo;
  Prepare(w, kTool + "\r\nG0\x80", 0);
  memo->SetSelection(9, 9);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(memo);
  QVERIFY(face != nullptr);
  QCOMPARE(face->role(), QAccessible::EditableText);
  QAccessibleTextInterface* text = face->textInterface();
  QVERIFY(text != nullptr);
  QCOMPARE(text->characterCount(), 4 + 1 + 3);
  QCOMPARE(text->text(0, 8), QStringLiteral("(刀具)\nG0") + QChar(0xFFFD));
  QCOMPARE(text->cursorPosition(), 6);
  text->setCursorPosition(2);
  QCOMPARE(memo->CaretPosition(), std::size_t{3});
}

void MemoTest::longLineScrollsSideways() {
  BareMemo w;
  TMemo* memo = w.memo;
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "X" + std::to_string(i % 10) + kTool;
  Prepare(w, line + "\r\nM30", 0);
  Key(memo, Qt::Key_End);
  QCOMPARE(memo->CaretPosition(), line.size());
  QVERIFY(memo->horizontalScrollBar()->value() > 0);
  const QRect caret = memo->CaretRect();
  QVERIFY(memo->viewport()->mapTo(memo, caret.topLeft()).x() > memo->GutterWidth());
  QVERIFY(caret.right() < memo->viewport()->width());
  // Typing at the far end of the long line lands there.
  Type(memo, QStringLiteral("刀"));
  QCOMPARE(Escaped(w.Bytes().substr(line.size() - 1, 6)), Escaped(")\xB5\xB6\r\nM"));
  Key(memo, Qt::Key_Home);
  QCOMPARE(memo->horizontalScrollBar()->value(), 0);
}

void MemoTest::veryLongRowIsMeasuredInTurns() {
  BareMemo w;
  TMemo* memo = w.memo;
  QScrollBar* h = memo->horizontalScrollBar();
  std::string line;
  while (line.size() < (std::size_t{13} << 20)) line += "X12.345 Y-6.789 ";
  memo->Lines().SetText(line + "\r\nM30\r\n");
  // A piece is measured at once, the rest in later turns of the event loop.
  QVERIFY(memo->MeasuringLongRow());
  const int first = h->maximum();
  QVERIFY(first > 0);
  QTRY_VERIFY_WITH_TIMEOUT(!memo->MeasuringLongRow(), 20000);
  QVERIFY(h->maximum() > 3 * first);
  // The range holds the whole row: its end is shown inside the viewport.
  Key(memo, Qt::Key_End);
  QCOMPARE(memo->CaretPosition(), line.size());
  QVERIFY(h->value() > 0 && h->value() <= h->maximum());
  const QRect caret = memo->CaretRect();
  QVERIFY(caret.left() >= 0 && caret.right() < memo->viewport()->width());
  // An edit ends a measure under way; the range keeps what it had.
  memo->Lines().SetText(line + "\r\nM02\r\n");
  QVERIFY(memo->MeasuringLongRow());
  Type(memo, QStringLiteral("G"));
  QVERIFY(!memo->MeasuringLongRow());
  QVERIFY(h->maximum() >= first);
}

QTEST_MAIN(MemoTest)
#include "memo_test.moc"

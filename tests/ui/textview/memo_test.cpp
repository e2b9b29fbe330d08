// The text box under keys, mouse, clipboard, input method and drops, sent as
// real input arrives; line numbers; undo across whole-text changes.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "core/text/line_breaks.h"
#include "testing/test_support.h"
#include "testing/memo_input.h"
#include "testing/window_fixture.h"
#include "ui/platform/qt_translations.h"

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
void Prepare(Window& w, const std::string& bytes, std::size_t caret) {
  TMemo* memo = w.form->Memo1;
  memo->Lines().SetText(bytes);
  memo->ClearUndoHistory();
  memo->setFocus(Qt::MouseFocusReason);
  memo->SetSelection(caret, caret);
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
  void droppedTextIsInserted();
  void lineNumbersAndStepMarks();
  void undoGroupsTyping();
  void undoAcrossProcessAndOpen();
  void contextMenuOffersTheEditCommands();
  void contextMenuIsChinese();
  void utf8FileIsShownAndTypedInUtf8();
  void undoOfAnOpenBringsBackItsEncoding();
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
  Window w;
  TMemo* memo = w.form->Memo1;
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
  Window w;
  Prepare(w, "G0", 1);
  Key(w.form->Memo1, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.form->Button1));
  QCOMPARE(w.Bytes(), std::string("G0"));
  Key(w.form->Button1, Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.form->Memo1));
}

void MemoTest::verticalMovesKeepTheColumn() {
  Window w;
  TMemo* memo = w.form->Memo1;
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
  Window w;
  TMemo* memo = w.form->Memo1;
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
  Window w;
  TMemo* memo = w.form->Memo1;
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
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, "", 0);
  QApplication::clipboard()->setText(QStringLiteral("G0\r\nG1\nG2\rM30 刀"));
  Key(memo, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(Escaped(w.Bytes()), Escaped("G0\r\nG1\r\nG2\r\nM30 \xB5\xB6"));
  QCOMPARE(memo->Lines().LineCount(), std::size_t{4});
}

void MemoTest::inputMethodPreeditAndCommit() {
  Window w;
  TMemo* memo = w.form->Memo1;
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

void MemoTest::droppedTextIsInserted() {
  Window w;
  TMemo* memo = w.form->Memo1;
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
  // A file dropped on the box is not text for it: the window opens it.
  TempDir dir;
  WriteFile(dir.File("drop.nc"), "G1\nM30");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("drop.nc")))});
  QDragEnterEvent file_enter(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &file_enter);
  QVERIFY(file_enter.isAccepted());
  QDropEvent file_drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(memo->viewport(), &file_drop);
  QCOMPARE(w.Bytes(), std::string("G1\r\nM30"));
  QCOMPARE(w.form->OpenDialog1->FileName, QString::fromStdString(dir.File("drop.nc")));
}

void MemoTest::lineNumbersAndStepMarks() {
  Window w;
  TForm1& f = *w.form;
  TMemo* memo = f.Memo1;
  std::string text;
  for (int i = 1; i <= 9; ++i) text += "N" + std::to_string(i) + "\r\n";
  Prepare(w, text, 0);
  const int narrow = memo->GutterWidth();
  QVERIFY(narrow > 0);
  // The text starts after the gutter, which stands left of the viewport.
  QVERIFY(memo->viewport()->mapTo(memo, memo->PointOf(0)).x() >= narrow);
  // The box keeps its place and size.
  const QRect place = memo->geometry();
  std::string many;
  for (int i = 0; i < 12000; ++i) many += "N\r\n";
  memo->Lines().SetText(many);
  QVERIFY(memo->GutterWidth() > narrow);
  QCOMPARE(memo->geometry(), place);

  // Lines from the start line on are marked at the gutter's edge.
  memo->Lines().SetText(text);
  f.Edit1->setText(QStringLiteral("4"));
  QCOMPARE(memo->StepStartLine(), std::int64_t{4});
  const QImage image = memo->grab().toImage();
  const int line = memo->CaretRect().height();
  const QPoint viewport = memo->viewport()->pos();
  const int x = viewport.x() - 2;  // the gutter's right edge is the viewport's left
  auto at_line = [&](int n) {
    return image.pixelColor(x, viewport.y() + (n - 1) * line + line / 2);
  };
  QVERIFY(at_line(2) != at_line(5));
  QCOMPARE(at_line(4), at_line(9));
  QCOMPARE(at_line(1), at_line(3));
  // The row after the final break is no line: no mark.
  QCOMPARE(at_line(10), at_line(1));
}

void MemoTest::undoGroupsTyping() {
  Window w;
  TMemo* memo = w.form->Memo1;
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

void MemoTest::undoAcrossProcessAndOpen() {
  TempDir dir;
  WriteFile(dir.File("a.nc"), "G0\nM30\n");
  Window w;
  TForm1& f = *w.form;
  const std::string hint = w.Bytes();
  w.fake.Confirm(QString::fromStdString(dir.File("a.nc")));
  Click(f.Button1);
  const std::string opened = w.Bytes();
  QCOMPARE(opened, std::string("G0\r\nM30\r\n"));
  const char* opened_data = f.Memo1->Lines().Text().data();
  Click(f.Button2);
  const std::string processed = w.Bytes();
  QVERIFY(processed != opened);

  f.Memo1->setFocus(Qt::MouseFocusReason);
  Key(f.Memo1, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), opened);
  // The text came back as it was kept, not as a copy.
  QCOMPARE(static_cast<const void*>(f.Memo1->Lines().Text().data()),
           static_cast<const void*>(opened_data));
  Key(f.Memo1, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), hint);
  QVERIFY(!f.Memo1->CanUndo());  // the design's text is where the history starts
  Key(f.Memo1, Qt::Key_Y, Qt::ControlModifier);
  Key(f.Memo1, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(w.Bytes(), processed);
}

void MemoTest::contextMenuOffersTheEditCommands() {
  Window w;
  TMemo* memo = w.form->Memo1;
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
  // With the status line's switch, and the window's commands and recent
  // files after a separator.
  QCOMPARE(menu->actions().size(), 26);
  menu->close();
}

void MemoTest::contextMenuIsChinese() {
  QTranslator translator;
  if (InstallQtTranslations(translator, QLocale(QLocale::Chinese, QLocale::China)).isEmpty()) {
    QSKIP("Qt's Chinese translations are not installed (qt6-translations-l10n)");
  }
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, "G0 X1", 0);
  QContextMenuEvent event(QContextMenuEvent::Mouse, memo->PointOf(1),
                          memo->viewport()->mapToGlobal(memo->PointOf(1)));
  QApplication::sendEvent(memo->viewport(), &event);
  QMenu* menu = memo->findChild<QMenu*>();
  QVERIFY(menu != nullptr);
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  menu->close();
  QApplication::removeTranslator(&translator);
  // Undo, copy, paste and select all in Qt's own Chinese words.
  QVERIFY2(texts.contains(QStringLiteral("撤消(&U)")) || texts.contains(QStringLiteral("撤销(&U)")),
           qPrintable(texts.join(QLatin1Char('|'))));
  QVERIFY2(texts.contains(QStringLiteral("复制(&C)")), qPrintable(texts.join(QLatin1Char('|'))));
  QVERIFY2(texts.contains(QStringLiteral("全选")), qPrintable(texts.join(QLatin1Char('|'))));
}

// Chooses the encoding `text` in the box's context menu, which showed the
// other one checked.
bool ChooseEncoding(TMemo* memo, const QString& text) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, memo->PointOf(1),
                          memo->viewport()->mapToGlobal(memo->PointOf(1)));
  QApplication::sendEvent(memo->viewport(), &event);
  QMenu* menu = memo->findChild<QMenu*>();
  if (menu == nullptr) return false;
  QAction* chosen = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == text) chosen = action;
  }
  const bool offered = chosen != nullptr && !chosen->isChecked();
  if (offered) chosen->trigger();
  menu->close();
  delete menu;
  // The window is active again once the menu is gone.
  QApplication::processEvents();
  memo->window()->activateWindow();
  memo->setFocus(Qt::PopupFocusReason);
  return offered;
}

void MemoTest::utf8FileIsShownAndTypedInUtf8() {
  // "; 注" in UTF-8 before CR LF: the last byte of the character is no lead
  // byte that would take the CR along.
  TempDir dir;
  const std::string utf8 = "G00 X0\r\n; \xE6\xB3\xA8\r\nM30\r\n";
  WriteFile(dir.File("u.nc"), utf8);
  Window w;
  TForm1& f = *w.form;
  w.fake.Confirm(QString::fromStdString(dir.File("u.nc")));
  Click(f.Button1);
  TMemo* memo = f.Memo1;
  QCOMPARE(memo->code_page(), CodePage::kUtf8);
  QCOMPARE(w.Bytes(), utf8);
  QCOMPARE(memo->toPlainText(), QStringLiteral("G00 X0\n; 注\nM30\n"));
  // Typed text is UTF-8; what GBK lacks is kept too.
  memo->setFocus(Qt::MouseFocusReason);
  memo->SetSelection(utf8.size(), utf8.size());
  Type(memo, QStringLiteral("刀€"));
  QCOMPARE(Escaped(w.Bytes()), Escaped(utf8 + "\xE5\x88\x80\xE2\x82\xAC"));
  // Read as GBK from the context menu: the bytes as the file opened in GBK
  // has them (the comment's last byte is a lead byte there and takes the
  // CR of its break along), other characters.
  const std::string typed = utf8 + "\xE5\x88\x80\xE2\x82\xAC";
  const std::string as_gbk = "G00 X0\r\n; \xE6\xB3\xA8\r\r\nM30\r\n\xE5\x88\x80\xE2\x82\xAC";
  QVERIFY(ChooseEncoding(memo, QStringLiteral("按 GBK 显示")));
  QCOMPARE(memo->code_page(), CodePage::kGbk936);
  QCOMPARE(Escaped(w.Bytes()), Escaped(as_gbk));
  QVERIFY(!memo->toPlainText().contains(QStringLiteral("注")));
  // Undone in one step: the bytes and the encoding as they were; redone.
  QTRY_VERIFY(memo->hasFocus());
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(memo->code_page(), CodePage::kUtf8);
  QCOMPARE(Escaped(w.Bytes()), Escaped(typed));
  QVERIFY(memo->toPlainText().contains(QStringLiteral("注")));
  QTRY_VERIFY(memo->hasFocus());
  Key(memo, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(memo->code_page(), CodePage::kGbk936);
  QCOMPARE(Escaped(w.Bytes()), Escaped(as_gbk));
  // Read as UTF-8 again, the file's bytes come back; processed and exported
  // in the file's encoding, every byte kept.
  QVERIFY(ChooseEncoding(memo, QStringLiteral("按 UTF-8 显示")));
  QCOMPARE(memo->code_page(), CodePage::kUtf8);
  QCOMPARE(Escaped(w.Bytes()), Escaped(typed));
  Click(f.Button2);
  QCOMPARE(Escaped(w.Bytes()),
           Escaped("G00 X0\r\nM301\r\nG04P500\r\n; \xE6\xB3\xA8\r\nM301\r\nG04P500\r\nM30\r\n"
                   "M301\r\nG04P500\r\n\xE5\x88\x80\xE2\x82\xAC\r\nM301\r\nG04P500\r\n"));
}

void MemoTest::undoOfAnOpenBringsBackItsEncoding() {
  TempDir dir;
  const std::string gbk = "; \xD7\xA2\xCA\xCD\r\nM30\r\n";  // "; 注释"
  const std::string utf8 = "; \xE6\xB3\xA8\r\nM30\r\n";     // "; 注"
  WriteFile(dir.File("g.nc"), gbk);
  WriteFile(dir.File("u.nc"), utf8);
  Window w;
  TForm1& f = *w.form;
  TMemo* memo = f.Memo1;
  for (const char* name : {"g.nc", "u.nc"}) {
    w.fake.Confirm(QString::fromStdString(dir.File(name)));
    Click(f.Button1);
  }
  QCOMPARE(memo->code_page(), CodePage::kUtf8);
  memo->setFocus(Qt::MouseFocusReason);
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(Escaped(w.Bytes()), Escaped(gbk));
  QCOMPARE(memo->code_page(), CodePage::kGbk936);
  QCOMPARE(memo->toPlainText(), QStringLiteral("; 注释\nM30\n"));
  Key(memo, Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(memo->code_page(), CodePage::kUtf8);
  QCOMPARE(memo->toPlainText(), QStringLiteral("; 注\nM30\n"));
  // Typed text is encoded in the encoding undo brought back.
  Key(memo, Qt::Key_Z, Qt::ControlModifier);
  memo->SetSelection(0, 0);
  Type(memo, QStringLiteral("刀"));
  QCOMPARE(Escaped(w.Bytes()), Escaped("\xB5\xB6" + gbk));
}

void MemoTest::switchThatKeepsTheBytesIsAStepOfItsOwn() {
  // ASCII and GBK pairs away from the breaks read the same bytes in UTF-8.
  const std::string text = "G00 X0 (\xB5\xB6)\r\nM30\r\n";
  Window w;
  TMemo* memo = w.form->Memo1;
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
  Window w;
  TMemo* memo = w.form->Memo1;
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
  Window w;
  TMemo* memo = w.form->Memo1;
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
  Window w;
  TMemo* memo = w.form->Memo1;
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

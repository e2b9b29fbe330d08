// The window as built from its design: places, texts, starting values, focus,
// the typing behaviour of its lists and fields, the text box, the error box.
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <random>

#include "core/files/errors.h"
#include "core/text/line_breaks.h"
#include "testing/test_support.h"
#include "testing/window_fixture.h"
#include "ui/platform/file_dialog_placement.h"

using namespace kvt7;
using namespace kvt7::ui;
using kvt7::ui::testing::Click;
using kvt7::ui::testing::Gbk;
using kvt7::ui::testing::Key;
using kvt7::ui::testing::Type;
using kvt7::ui::testing::Window;

namespace {

// The control that holds the focus, counting a list's edit field as the list.
QWidget* FocusedControl() {
  QWidget* focus = QApplication::focusWidget();
  // With no focus anywhere the null pointer goes back to the caller. A focus widget without a
  // parent is safe here too, since qobject_cast of null gives null.
  if (focus != nullptr && qobject_cast<QComboBox*>(focus->parentWidget()) != nullptr) {
    return focus->parentWidget();
  }
  return focus;
}

}  // namespace

// Qt Test finds the private slots by name through the moc data and runs a slot once per row when a
// slot of the same name with "_data" supplies a table. The tests share no state: each builds its
// own window or a bare text box, so they may run alone or in another order.
class WindowTest : public QObject {
  Q_OBJECT
 private slots:
  void placesFollowTheDesign_data();
  void placesFollowTheDesign();
  void startingState();
  void captionTitleAndFrame();
  void linkLabels();
  void tabOrderAndFirstFocus();
  void scalingRule();
  void placementRules();
  void comboTyping();
  void comboCompletesWithoutRegardToCase();
  void fieldSelectionOnTabButNotOnClick();
  void fieldExitOnlyWhenFocusMovesWithinTheWindow();
  void fieldTipShowsAValueWiderThanTheField_data();
  void fieldTipShowsAValueWiderThanTheField();
  void memoKeysGiveCrLfAndGbk();
  void memoEqualTextKeepsCaretSelectionAndScroll();
  void memoCapacityFailureChangesNothing();
  void memoIsLosslessForAnyBytes();
  void errorBoxText_data();
  void errorBoxText();
  void failureInAHandlerIsShownAndTheWindowWorksOn();
};

void WindowTest::placesFollowTheDesign_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("place");
  // True for the labels, whose size follows their text and font: only their position can be held
  // against the design.
  QTest::addColumn<bool>("autoSize");
  QTest::newRow("Memo1") << "Memo1" << design::kMemo1 << false;
  QTest::newRow("Button1") << "Button1" << design::kButton1 << false;
  QTest::newRow("Button2") << "Button2" << design::kButton2 << false;
  QTest::newRow("Button3") << "Button3" << design::kButton3 << false;
  QTest::newRow("ComboBox1") << "ComboBox1" << design::kComboBox1 << false;
  QTest::newRow("ComboBox2") << "ComboBox2" << design::kComboBox2 << false;
  QTest::newRow("Edit1") << "Edit1" << design::kEdit1 << false;
  QTest::newRow("Edit2") << "Edit2" << design::kEdit2 << false;
  QTest::newRow("Label1") << "Label1" << design::kLabel1 << true;
  QTest::newRow("Label2") << "Label2" << design::kLabel2 << true;
  QTest::newRow("Label3") << "Label3" << design::kLabel3 << true;
  QTest::newRow("Label5") << "Label5" << design::kLabel5 << true;
  QTest::newRow("Label6") << "Label6" << design::kLabel6 << true;
}

void WindowTest::placesFollowTheDesign() {
  QFETCH(QString, name);
  QFETCH(QRect, place);
  QFETCH(bool, autoSize);
  Window w;
  // The design is scaled by the line height of the font the window really got, so the expected
  // places hold whichever font the system puts in for the named one.
  const int height = QFontMetrics(w.form->font()).height();
  // The lookup goes by Qt object name, so each control has to carry the name used in the table.
  auto* control = w.form->findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  const QRect expected = design::Scale(place, height);
  QCOMPARE(control->pos(), expected.topLeft());
  if (!autoSize) QCOMPARE(control->size(), expected.size());
  // The form's own size is checked again on every row; its width and height are scaled as plain
  // lengths.
  QCOMPARE(w.form->size(), QSize(design::Scale(design::kClientWidth, height),
                                 design::Scale(design::kClientHeight, height)));
}

void WindowTest::startingState() {
  Window w;
  TForm1& f = *w.form;
  QCOMPARE(w.Bytes(), Gbk(QStringLiteral("请先设置好参数再按处理文件。")) + "\r\n");
  // The CR LF at the end closes the one line and does not begin a second.
  QCOMPARE(f.Memo1->Lines().LineCount(), std::size_t{1});
  QCOMPARE(f.ComboBox1->count(), 16);
  for (int i = 0; i < 16; ++i) {
    // Entry texts count from 1 and indexes from 0: index 0 is "输入端口1", index 15 is "输入端口16".
    QCOMPARE(f.ComboBox1->itemText(i), QStringLiteral("输入端口") + QString::number(i + 1));
  }
  QCOMPARE(f.ComboBox1->ItemIndex(), 0);
  QCOMPARE(f.ComboBox1->Text(), QStringLiteral("输入端口1"));
  QCOMPARE(f.ComboBox2->count(), 2);
  QCOMPARE(f.ComboBox2->itemText(0), QStringLiteral("常开"));
  QCOMPARE(f.ComboBox2->itemText(1), QStringLiteral("常闭"));
  QCOMPARE(f.ComboBox2->ItemIndex(), 0);
  QCOMPARE(f.ComboBox2->Text(), QStringLiteral("常开"));
  QCOMPARE(f.Edit1->Text(), QStringLiteral("1"));
  QCOMPARE(f.Edit2->Text(), QStringLiteral("500"));
  QCOMPARE(f.Button1->text(), QStringLiteral("打开文件"));
  QCOMPARE(f.Button2->text(), QStringLiteral("处理文件"));
  QCOMPARE(f.Button3->text(), QStringLiteral("导出文件"));
  QCOMPARE(f.Label1->text(), QStringLiteral("从第几行开始："));
  QCOMPARE(f.Label2->text(), QStringLiteral("延时："));
  QCOMPARE(f.Label3->text(), QStringLiteral("毫秒"));
  QCOMPARE(f.OpenDialog1->Filter,
           QStringLiteral("TAP|*.Tap|NC|*.Nc|UG NCFile|*.Ptp|Txt|*.Txt|All File|*.*"));
  // Differs from the open filter only in letter case, for example *.NC against *.Nc, so the two
  // texts cannot be merged into one constant.
  QCOMPARE(f.SaveDialog1->Filter,
           QStringLiteral("TAP|*.TAP|NC|*.NC|UG NCFile|*.PTP|Txt|*.Txt|All File|*.*"));
  // The casts to the common base give the list a single element type, which its deduction needs.
  for (const TFileDialog* dialog : {static_cast<const TFileDialog*>(f.OpenDialog1.get()),
                                    static_cast<const TFileDialog*>(f.SaveDialog1.get())}) {
    QCOMPARE(dialog->FileName, QStringLiteral("*.Tap"));
    QCOMPARE(dialog->FilterIndex, 1);
    QCOMPARE(dialog->DefaultExt, QStringLiteral("Tap"));
  }
  // The window font, every control but the link labels.
  QCOMPARE(f.font().family(), QStringLiteral("MS Sans Serif"));
  // The window font keeps the design's pixel size unscaled; the link font below is the one that is
  // scaled.
  QCOMPARE(f.font().pixelSize(), design::kWindowFontPixels);
  QCOMPARE(f.Memo1->font(), f.font());
  QCOMPARE(f.Edit2->font(), f.font());
  // No wrapping: a line wider than the box stays one row, reached sideways.
  f.Memo1->setPlainText(QString(400, QLatin1Char('X')) + QStringLiteral("\nM30"));
  // PointOf takes a byte offset into the stored text, hence the search in Text(). Had the 400
  // characters wrapped, "M30" would stand more than one caret height below the first row.
  QCOMPARE(f.Memo1->PointOf(f.Memo1->Lines().Text().find("M30")).y(),
           f.Memo1->PointOf(0).y() + f.Memo1->CaretRect().height());
  // The bars are shown whatever the text, so only a range above zero proves that there is
  // something to scroll to.
  QVERIFY(f.Memo1->horizontalScrollBar()->maximum() > 0);
  QVERIFY(f.Memo1->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);
  QVERIFY(f.Memo1->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn);
}

void WindowTest::captionTitleAndFrame() {
  Window w;
  QCOMPARE(w.form->windowTitle(), QStringLiteral("KVT7文件处理-单步执行 V1.0.0  201605"));
  // The application's title is a text of its own, without the form caption's extra spaces and
  // date. The error box takes this one as its caption.
  QCOMPARE(w.application.Title(), QStringLiteral("KVT7文件处理-单步执行V1.0.0"));
  QCOMPARE(w.application.MainForm(), static_cast<QWidget*>(w.form));
  // The global pointer has to name the same form that the application holds as its main form.
  QCOMPARE(Form1, w.form);
  QCOMPARE(w.form->minimumSize(), w.form->maximumSize());  // cannot be resized
  const Qt::WindowFlags flags = w.form->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::Tool));  // the window keeps its taskbar entry
}

void WindowTest::linkLabels() {
  Window w;
  TForm1& f = *w.form;
  const int height = QFontMetrics(f.font()).height();
  for (TLabel* label : {f.Label5, f.Label6}) {
    QCOMPARE(label->text(), QStringLiteral(KVT7_WEB_ADDRESS));
    QCOMPARE(label->font().family(), QStringLiteral("Benguiat Bk BT"));
    QVERIFY(label->font().bold());
    QCOMPARE(label->font().pixelSize(), design::Scale(design::kLinkFontPixels, height));
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
  }
  QCOMPARE(f.Label6->palette().color(QPalette::WindowText), QColor(192, 192, 192));
  QCOMPARE(f.Label5->palette().color(QPalette::WindowText),
           f.palette().color(QPalette::WindowText));
  // Each left edge is rounded on its own, so the gap is not the scaled difference. At a font
  // height of 16 the edges become 329 and 326, a gap of 3, while scaling the 2 directly would give
  // 2.
  QCOMPARE(f.Label6->x() - f.Label5->x(), design::Scale(267, height) - design::Scale(265, height));
  // Filling its background would hide the Label5 text underneath.
  QVERIFY(!f.Label6->autoFillBackground());
  QCOMPARE(f.Label6->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(f.Label5->cursor().shape(), Qt::ArrowCursor);
  // Label6 is drawn over Label5.
  const QObjectList children = f.children();
  // Qt paints sibling widgets in the order of the parent's child list, so the later one lies on
  // top.
  QVERIFY(children.indexOf(f.Label6) > children.indexOf(f.Label5));

  // A click on Label6 opens the address; one on Label5's uncovered strip does not.
  Click(f.Label6);
  QCOMPARE(w.fake.opened.size(), std::size_t{1});
  QCOMPARE(w.fake.opened[0], QStringLiteral(KVT7_WEB_ADDRESS));
  // The point at x = 0 lies left of Label6's edge, in the strip that belongs to Label5 alone. The
  // count of opened addresses has to stay at one.
  Click(f.Label5, QPoint(0, f.Label5->height() / 2));
  QCOMPARE(w.fake.opened.size(), std::size_t{1});
  QVERIFY(w.fake.boxes.empty());
}

void WindowTest::tabOrderAndFirstFocus() {
  Window w;
  TForm1& f = *w.form;
  // The window starts in the text box although that is the last stop of the tab order.
  QCOMPARE(FocusedControl(), static_cast<QWidget*>(f.Memo1));
  // The text box ends the list, so eight Tabs from it visit every stop and come back to it.
  const QList<QWidget*> order = {f.Button1,   f.Button2, f.Button3, f.ComboBox1,
                                 f.ComboBox2, f.Edit1,   f.Edit2,   f.Memo1};
  for (QWidget* expected : order) {
    // The key goes to whatever holds the focus now, so each step depends on the one before having
    // landed correctly.
    Key(FocusedControl(), Qt::Key_Tab);
    QCOMPARE(FocusedControl(), expected);
  }
  // Shift+Tab runs backwards, all the way round.
  for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
    // The focus already stands on the last entry, so the walk starts one before it, at Edit2, and
    // ends at Button1.
    Key(FocusedControl(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(FocusedControl(), *it);
  }
  // One more step back from the first stop has to wrap round to the last.
  Key(FocusedControl(), Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(FocusedControl(), static_cast<QWidget*>(f.Memo1));
  // Tab in the text box moved the focus and typed nothing.
  QCOMPARE(w.Bytes(), Gbk(QStringLiteral("请先设置好参数再按处理文件。")) + "\r\n");
}

void WindowTest::scalingRule() {
  // The expected values are value * height / 13, rounded to the nearest whole number. A height of
  // 13 therefore changes nothing, 492 at 16 is 605.5 and a bit and gives 606, and 3 at 15 is 3.46
  // and gives 3.
  struct Case {
    int value, height, scaled;
  } const cases[] = {
      {443, 13, 443}, {492, 13, 492}, {443, 16, 545}, {492, 16, 606}, {7, 15, 8},
      {21, 16, 26},   {3, 15, 3},     {13, 20, 20},   {1, 20, 2},     {0, 20, 0},
  };
  for (const Case& c : cases) QCOMPARE(design::Scale(c.value, c.height), c.scaled);
  // Edges are scaled, so widths follow from them.
  QCOMPARE(design::Scale(QRect(7, 8, 426, 409), 16), QRect(9, 10, 524, 503));
}

void WindowTest::placementRules() {
  // Half of the free space, rounded down: (1024 - 443) / 2 is 290.5 and gives 290. The next case
  // has the odd remainder in the height instead.
  QCOMPARE(CentredPosition(QRect(0, 0, 1024, 768), QSize(443, 492)), QPoint(290, 138));
  QCOMPARE(CentredPosition(QRect(0, 0, 1025, 769), QSize(443, 492)), QPoint(291, 138));
  // A window larger than the screen would get a negative position; it is held at 0 so that its top
  // left corner stays in sight.
  QCOMPARE(CentredPosition(QRect(0, 0, 400, 300), QSize(443, 492)), QPoint(0, 0));
  // A dialog is centred sideways but has only a third of the free height above it: (1080 - 400) /
  // 3 gives 226.
  QCOMPARE(DialogPosition(QRect(0, 0, 1920, 1080), QSize(600, 400)), QPoint(660, 226));
  // The screen's own origin is added: 1920 + (1280 - 600) / 2 = 2260.
  QCOMPARE(DialogPosition(QRect(1920, 0, 1280, 1024), QSize(600, 401)), QPoint(2260, 207));
  // The window is centred by its outer size, frame included (the offscreen
  // platform gives every window a frame).
  Window w;
  const QRect outer = w.form->frameGeometry();
  // Without a frame, centring by the inner size would pass the next check as well, so the frame is
  // proved to exist first.
  QVERIFY(outer.size() != w.form->size());
  QCOMPARE(outer.topLeft(),
           CentredPosition(QGuiApplication::primaryScreen()->geometry(), outer.size()));
}

void WindowTest::comboTyping() {
  Window w;
  TForm1& f = *w.form;
  // One step of the user's: a key or typed text while `focused` has the focus,
  // then the text of `list`, its selected part and its ItemIndex.
  struct Step {
    QWidget* focused;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Decides the kind of step: when it is empty the key is pressed, otherwise this text is typed
    // and the key is ignored.
    QString typed;
    // May differ from the control that gets the key, as when Tab on a button moves into the list
    // whose text is then checked.
    TComboBox* list;
    QString text, selected;
    int index;
  };
  const auto key = [](QWidget* focused, Qt::Key k, Qt::KeyboardModifiers m, TComboBox* list,
                      const char16_t* text, const char16_t* selected, int index) {
    return Step{focused, k, m, {}, list, QString::fromUtf16(text), QString::fromUtf16(selected),
                index};
  };
  const auto type = [](TComboBox* list, const char16_t* typed, const char16_t* text,
                       const char16_t* selected, int index) {
    // The key is only a filler, because the typed text is never empty in these steps.
    return Step{list,
                Qt::Key_unknown,
                {},
                QString::fromUtf16(typed),
                list,
                QString::fromUtf16(text),
                QString::fromUtf16(selected),
                index};
  };
  TComboBox* port = f.ComboBox1;
  TComboBox* contact = f.ComboBox2;
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  // The steps form one running session: each starts from the text, selection, caret and index the
  // previous one left, so adding or removing a step can change what the later ones must expect.
  // For example, "输" is completed to "输入端口1", typing the selected rest leaves the same text with
  // nothing selected, and "6" then makes it "输入端口16" at index 15.
  const Step steps[] = {
      // Tab selects the whole field; Backspace empties it, and in an empty
      // field changes nothing.
      key(f.Button3, Qt::Key_Tab, none, port, u"输入端口1", u"输入端口1", 0),
      key(port, Qt::Key_Backspace, none, port, u"", u"", -1),
      key(port, Qt::Key_Backspace, none, port, u"", u"", -1),
      // Typing completes to the first entry and selects the completed rest.
      type(port, u"输", u"输入端口1", u"入端口1", 0),
      type(port, u"入端口1", u"输入端口1", u"", 0),
      type(port, u"6", u"输入端口16", u"", 15),
      // Backspace leaves no entry selected, even when the rest equals entry 0,
      // and a second one shortens the text again.
      key(port, Qt::Key_Backspace, none, port, u"输入端口1", u"", -1),
      key(port, Qt::Key_Backspace, none, port, u"输入端口", u"", -1),
      key(port, Qt::Key_2, none, port, u"输入端口2", u"", 1),
      // Delete the same, with the caret before the last character.
      key(port, Qt::Key_Left, none, port, u"输入端口2", u"", 1),
      key(port, Qt::Key_Delete, none, port, u"输入端口", u"", -1),
      key(port, Qt::Key_A, Qt::ControlModifier, port, u"输入端口", u"输入端口", -1),
      type(port, u"输入端口13", u"输入端口13", u"", 12),
      key(port, Qt::Key_Backspace, none, port, u"输入端口1", u"", -1),
      // Neither Enter nor leaving the field selects the entry equal to the text.
      key(port, Qt::Key_Return, none, port, u"输入端口1", u"", -1),
      key(port, Qt::Key_Tab, none, port, u"输入端口1", u"", -1),
      key(contact, Qt::Key_Backtab, Qt::ShiftModifier, port, u"输入端口1", u"输入端口1", -1),
      // The arrow keys pick an entry; typed text that no entry begins with
      // keeps it.
      type(port, u"输入端口3", u"输入端口3", u"", 2),
      key(port, Qt::Key_Down, none, port, u"输入端口4", u"", 3),
      type(port, u"x", u"输入端口4x", u"", 3),
      key(port, Qt::Key_Up, none, port, u"输入端口3", u"", 2),
      // The contact list: "常闭", End, Backspace leaves "常" and no entry.
      key(port, Qt::Key_Tab, none, contact, u"常开", u"常开", 0),
      key(contact, Qt::Key_Down, none, contact, u"常闭", u"", 1),
      key(contact, Qt::Key_End, none, contact, u"常闭", u"", 1),
      key(contact, Qt::Key_Backspace, none, contact, u"常", u"", -1),
      key(contact, Qt::Key_Tab, none, contact, u"常", u"", -1),
  };
  // The first step presses Tab on this button, so the focus has to stand here before the loop.
  f.Button3->setFocus(Qt::MouseFocusReason);
  int number = 0;
  for (const Step& step : steps) {
    ++number;
    // All steps share one function, so a failure message has to say which one it was. The first
    // failure ends the test, as later steps would start from a wrong state.
    const QString where = QStringLiteral("step %1").arg(number);
    if (step.typed.isEmpty()) {
      Key(step.focused, step.key, step.modifiers);
    } else {
      Type(step.focused, step.typed);
    }
    const TComboBox* list = step.list;
    QVERIFY2(list->Text() == step.text, qPrintable(where + QStringLiteral(": ") + list->Text()));
    QVERIFY2(list->lineEdit()->selectedText() == step.selected, qPrintable(where));
    QVERIFY2(list->ItemIndex() == step.index,
             qPrintable(where + QStringLiteral(": %1").arg(list->ItemIndex())));
  }
}

void WindowTest::comboCompletesWithoutRegardToCase() {
  Window w;
  // The list is a child of the form but lives on the stack. Being declared after the window, it is
  // destroyed first and leaves the form's children; in the reverse order the form would try to
  // delete a stack object.
  TComboBox combo(w.form);
  combo.addItems({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Beth")});
  combo.show();
  combo.setFocus(Qt::TabFocusReason);
  // Typing has to start from an empty field, not from the text of the entry selected when the list
  // was filled.
  combo.lineEdit()->clear();
  Type(&combo, QStringLiteral("B"));
  // "B" fits both "beta" and "Beth". The first in list order wins, and the field takes the entry's
  // spelling, not the typed capital.
  QCOMPARE(combo.ItemIndex(), 1);
  QCOMPARE(combo.Text(), QStringLiteral("beta"));
  Type(&combo, QStringLiteral("ETH"));
  // The letters replace the selected rest "eta". "E" and "T" still fit "beta"; only "H" moves the
  // choice to "Beth".
  QCOMPARE(combo.ItemIndex(), 2);
  QCOMPARE(combo.Text(), QStringLiteral("Beth"));
}

void WindowTest::fieldSelectionOnTabButNotOnClick() {
  Window w;
  TForm1& f = *w.form;
  f.Edit1->setFocus(Qt::MouseFocusReason);
  Key(f.Edit1, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.Edit2));
  QCOMPARE(f.Edit2->selectedText(), QStringLiteral("500"));
  Type(f.Edit2, QStringLiteral("75"));
  QCOMPARE(f.Edit2->Text(), QStringLiteral("75"));  // typing replaced the selection

  // The focus has to leave the field first, or the click on it would not be a fresh entry.
  Click(f.Memo1);
  Click(f.Edit2);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.Edit2));
  QVERIFY(!f.Edit2->hasSelectedText());
}

void WindowTest::fieldTipShowsAValueWiderThanTheField_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("text");
  // Whether the value is too wide for its field, in which case the tip repeats it.
  QTest::addColumn<bool>("tip");
  QTest::newRow("start line that fits") << "Edit1"
                                        << "5" << false;
  QTest::newRow("start line of 12345") << "Edit1"
                                       << "12345" << true;
  QTest::newRow("hexadecimal start line") << "Edit1"
                                          << "$1A2B" << true;
  QTest::newRow("dwell that fits") << "Edit2"
                                   << "500" << false;
  QTest::newRow("dwell of 1234567") << "Edit2"
                                    << "1234567" << true;
}

void WindowTest::fieldTipShowsAValueWiderThanTheField() {
  QFETCH(QString, field);
  QFETCH(QString, text);
  QFETCH(bool, tip);
  Window w;
  auto* edit = w.form->findChild<TEdit*>(field);
  QVERIFY(edit != nullptr);
  const QRect place = edit->geometry();
  edit->setText(text);
  // The tip is the text exactly as set, so "$1A2B" is not turned into a decimal number. QString()
  // compares equal to an empty tip.
  QCOMPARE(edit->toolTip(), tip ? text : QString());
  QCOMPARE(edit->geometry(), place);  // the design's width stays
  // Back to a narrow value: no tip.
  edit->setText(QStringLiteral("1"));
  // A tip left over from the wide value would show a number the field no longer holds.
  QCOMPARE(edit->toolTip(), QString());
}

void WindowTest::fieldExitOnlyWhenFocusMovesWithinTheWindow() {
  Window w;
  TForm1& f = *w.form;
  Click(f.Edit1);
  f.Edit1->selectAll();
  // Text that is no number makes the exit visible: as long as "abc" stands, the exit has not run.
  Type(f.Edit1, QStringLiteral("abc"));

  // Another window takes the activation: no exit.
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  // Activation arrives through the event loop, so the field may be checked only after the wait;
  // otherwise the check could pass before anything had happened.
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QCOMPARE(f.Edit1->Text(), QStringLiteral("abc"));
  QApplication::setActiveWindow(w.form);
  QVERIFY(QTest::qWaitForWindowActive(w.form));
  QCOMPARE(f.Edit1->Text(), QStringLiteral("abc"));

  // A click on a label takes no focus: no exit either.
  Click(f.Label6);
  QCOMPARE(f.Edit1->Text(), QStringLiteral("abc"));

  // The focus moving to another control of the window normalises the field.
  Key(f.Edit1, Qt::Key_Tab);
  // The exit replaces text that is no number with 1, which is also the field's starting value.
  QCOMPARE(f.Edit1->Text(), QStringLiteral("1"));

  // A button takes the focus when the mouse button goes down: the field's exit
  // has run before the button's command, which runs on release.
  f.Edit2->setFocus(Qt::MouseFocusReason);
  f.Edit2->selectAll();
  Type(f.Edit2, QStringLiteral("0x10"));
  // Press and release are sent apart so that the state between them can be checked: "0x10" has
  // already become 16, and no dialog has been asked for yet.
  QTest::mousePress(f.Button3, Qt::LeftButton);
  QCOMPARE(f.Edit2->Text(), QStringLiteral("16"));
  QVERIFY(w.fake.requests.empty());
  QTest::mouseRelease(f.Button3, Qt::LeftButton);
  QCOMPARE(w.fake.requests.size(), std::size_t{1});  // the export dialog, cancelled
}

void WindowTest::memoKeysGiveCrLfAndGbk() {
  Window w;
  TMemo* memo = w.form->Memo1;
  memo->setFocus(Qt::MouseFocusReason);
  memo->selectAll();
  QTest::keyClick(memo, Qt::Key_Delete);
  QCOMPARE(w.Bytes(), std::string());
  // An empty text has no lines at all, not one empty line.
  QCOMPARE(memo->Lines().LineCount(), std::size_t{0});
  Type(memo, QStringLiteral("(刀具)"));
  QTest::keyClick(memo, Qt::Key_Return);
  Type(memo, QStringLiteral("G0 X1€"));  // the euro sign is not in GBK
  QTest::keyClick(memo, Qt::Key_Return);
  // Each Chinese character is stored as two GBK bytes, while the euro sign becomes a single "?".
  // Return gives CR LF.
  QCOMPARE(w.Bytes(), std::string("(\xB5\xB6\xBE\xDF)\r\nG0 X1?\r\n"));
  QCOMPARE(memo->Lines().LineCount(), std::size_t{2});
  // Lines are numbered from 0 here and come without their break.
  QCOMPARE(memo->Lines().Line(1), std::string_view("G0 X1?"));
  // Qt keeps Shift+Return as a line separator inside the same block, not as a new block, yet the
  // stored bytes have to be CR LF as for a plain Return.
  QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);  // a soft break is a break too
  QCOMPARE(w.Bytes(), std::string("(\xB5\xB6\xBE\xDF)\r\nG0 X1?\r\n\r\n"));
}

void WindowTest::memoEqualTextKeepsCaretSelectionAndScroll() {
  Window w;
  TMemo* memo = w.form->Memo1;
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "N" + std::to_string(i) + " G01 X" + std::to_string(i) + "\n";
  // SetText returns true when it changed the text and false when the new text equals the old.
  QVERIFY(memo->Lines().SetText(text));
  // The offsets are looked up in the stored text, not in the string above: its LF breaks were
  // stored as CR LF, so "N20 " stands 20 bytes further on.
  const std::size_t from = memo->Lines().Text().find("N20 ");
  // Ends inside the word, after "N2", so the selection covers two full lines and part of a third.
  const std::size_t to = memo->Lines().Text().find("N22 ") + 2;
  memo->SetSelection(from, to);
  memo->verticalScrollBar()->setValue(120);
  // Read back because the scroll bar limits a value to its range; the later comparison needs the
  // position actually taken.
  const int scroll = memo->verticalScrollBar()->value();

  QVERIFY(!memo->Lines().SetText(text));  // LF breaks: the same text once normalised
  // The anchor and the caret are compared separately, since a selection restored the other way
  // round would cover the same text.
  QCOMPARE(memo->SelectionAnchor(), from);
  QCOMPARE(memo->CaretPosition(), to);
  QCOMPARE(memo->verticalScrollBar()->value(), scroll);

  QVERIFY(memo->Lines().SetText(text + "M30"));
  // The 300 closed lines and the last one, which has no break of its own.
  QCOMPARE(memo->Lines().LineCount(), std::size_t{301});
}

void WindowTest::memoCapacityFailureChangesNothing() {
  // A box without a parent that holds at most 16 bytes.
  TMemo memo(nullptr, 16);
  QVERIFY(memo.Lines().SetText("G0\r\n"));
  bool failed = false;
  try {
    // Two runs of ten characters and a break come to more than 20 bytes, well over the limit.
    memo.Lines().SetText("0123456789\n0123456789");
  } catch (const EInvalidOperation& e) {
    failed = true;
    QCOMPARE(std::string(e.what()), std::string("Text exceeds memo capacity"));
  }
  // Without the flag a SetText that threw nothing would go unnoticed.
  QVERIFY(failed);
  // The stored bytes and the displayed document are both checked, as a failure halfway could leave
  // one changed and the other not.
  QCOMPARE(std::string(memo.Lines().Text()), std::string("G0\r\n"));
  QCOMPARE(memo.toPlainText(), QStringLiteral("G0\n"));
}

void WindowTest::memoIsLosslessForAnyBytes() {
  TMemo memo;
  // A fixed seed gives the same 300 texts on every run, so a failure can be repeated.
  std::mt19937 random(5);
  // Few different bytes, drawn at random, make awkward neighbours frequent: a lone CR or LF, or
  // half of a two-byte character right before a break.
  const unsigned char alphabet[] = {'G',  '0',  ' ',  '\r', '\n', '\t', 0x81, 0xB5,
                                    0xB6, 0xA1, 0x80, 0xFF, 0xFE, 0x40, 0x7F, 0x01};
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 119, so the empty text can come up as well.
    std::string bytes(random() % 120, ' ');
    for (char& c : bytes) c = static_cast<char>(alphabet[random() % sizeof alphabet]);
    memo.Lines().SetText(bytes);
    // Only the breaks may change. The code page matters because a CR or LF that follows a lead
    // byte can belong to that character and is then no break.
    const std::string expected = NormalizeBreaks(bytes, CodePage::kGbk936);
    QCOMPARE(kvt7::testing::Escaped(memo.Lines().Text()), kvt7::testing::Escaped(expected));
  }
}

void WindowTest::errorBoxText_data() {
  QTest::addColumn<QString>("message");
  // A period is added unless the message is empty or ends in a period, an exclamation mark or a
  // blank.
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << "Stream write error"
                          << "Stream write error.";
  QTest::newRow("period") << "Done."
                          << "Done.";
  QTest::newRow("bang") << "Stop!"
                        << "Stop!";
  QTest::newRow("blank") << "trailing "
                         << "trailing ";
  // The Chinese full stop does not count as an ending mark, so the period is added after it.
  QTest::newRow("chinese full stop") << QStringLiteral("错误。") << QStringLiteral("错误。.");
  QTest::newRow("chinese word") << QStringLiteral("路径/文件") << QStringLiteral("路径/文件.");
  // An empty message stays empty and does not become a lone period.
  QTest::newRow("empty") << QString() << QString();
}

void WindowTest::errorBoxText() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  Window w;
  // The message travels as UTF-8 bytes inside the exception, so the Chinese rows pass only if it
  // is read back as UTF-8.
  w.application.HandleException(std::runtime_error(message.toStdString()));
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, shown);
  QCOMPARE(w.fake.boxes[0].caption, QStringLiteral("KVT7文件处理-单步执行V1.0.0"));
  QCOMPARE(w.fake.boxes[0].flags, kMbOk | kMbIconError);
}

void WindowTest::failureInAHandlerIsShownAndTheWindowWorksOn() {
  Window w;
  // RunHandler has to catch the exception and report it; if it got out, the checks below would
  // never run.
  RunHandler(w.application, [] { throw EWriteError(); });
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, QStringLiteral("Stream write error."));
  // The next command runs normally.
  Click(w.form->Button2);
  // The fake keeps the boxes it has shown, so the error box is still number 0 and the completion
  // message is number 1.
  QCOMPARE(w.fake.boxes.size(), std::size_t{2});
  QCOMPARE(w.fake.boxes[1].text, QStringLiteral("文件处理完成！"));
  // The starting text has one line, and processing puts two lines after it.
  QCOMPARE(w.form->Memo1->Lines().LineCount(), std::size_t{3});
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"

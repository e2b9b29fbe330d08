// The text box's status line and the zoom of its text: what the line says
// of the caret, the lines, the step blocks, the encoding and the changes;
// hidden from the context menu and kept so; the zoom by keys and wheel, the
// line numbers following, kept between runs.
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include "testing/memo_input.h"
#include "testing/test_support.h"
#include "testing/window_fixture.h"
#include "ui/textview/memo_bar.h"
#include "ui/textview/memo_zoom.h"
#include "ui/textview/status_line.h"
#include "ui/textview/view_settings.h"

using namespace kvt7;
using namespace kvt7::ui;
using namespace kvt7::ui::testing;

Q_DECLARE_METATYPE(std::string)

namespace {

void Prepare(Window& w, const std::string& bytes, std::size_t caret) {
  TMemo* memo = w.form->Memo1;
  memo->Lines().SetText(bytes);
  memo->ClearUndoHistory();
  memo->setFocus(Qt::MouseFocusReason);
  memo->SetSelection(caret, caret);
}

// The column the status line counts for the caret, once counted.
std::size_t ColumnOf(TMemo* memo) {
  memo->StatusLine()->Text();
  return memo->StatusLine()->Column().value_or(0);
}

// The box's context menu, made as a right click makes it.
QMenu* ContextMenu(TMemo* memo) {
  // A menu closed before is gone first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QContextMenuEvent event(QContextMenuEvent::Mouse, memo->PointOf(0),
                          memo->viewport()->mapToGlobal(memo->PointOf(0)));
  QApplication::sendEvent(memo->viewport(), &event);
  return memo->findChild<QMenu*>();
}

QAction* Entry(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

void Wheel(TMemo* memo, int delta, Qt::KeyboardModifiers mods) {
  const QPointF at(20, 20);
  QWheelEvent event(at, memo->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    mods, Qt::NoScrollPhase, false);
  QApplication::sendEvent(memo->viewport(), &event);
}

}  // namespace

class StatusLineTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void columnCountsCharacters_data();
  void columnCountsCharacters();
  void columnOnALongRowIsCountedInSlices();
  void linesBlocksAndEncoding();
  void modifiedMarkFollowsUndo();
  void messageStaysUntilTheTextChanges();
  void hiddenFromTheMenuAndKept();
  void noticeRowStaysWhileTheStatusIsHidden();
  void zoomByKeysAndWheel();
  void zoomIsKeptBetweenRuns();
};

void StatusLineTest::init() { SettingsStore().clear(); }

void StatusLineTest::columnCountsCharacters_data() {
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<int>("caret");
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("line");
  QTest::newRow("start") << std::string("G0 X1") << 0 << 1 << 1;
  QTest::newRow("ASCII") << std::string("G0 X1") << 3 << 4 << 1;
  // "(刀具)": a GBK pair is one column.
  QTest::newRow("after two GBK pairs") << std::string("(\xB5\xB6\xBE\xDF)X") << 5 << 4 << 1;
  QTest::newRow("second line") << std::string("G0\r\nN1(\xB5\xB6)") << 9 << 5 << 2;
  // Bytes GBK cannot read are one each, like the boxes they are drawn as.
  QTest::newRow("escaped bytes") << std::string(
                                        "\x80\xFF"
                                        "A")
                                 << 2 << 3 << 1;
  QTest::newRow("lead byte before a digit") << std::string(
                                                   "\x81"
                                                   "0"
                                                   "B")
                                            << 3 << 4 << 1;
  // A lead byte and a byte that does not pair with it are two, and the
  // caret may stand between them.
  QTest::newRow("joined escapes") << std::string(
                                         "\x81\x7F"
                                         "B")
                                  << 3 << 4 << 1;
  QTest::newRow("between joined escapes") << std::string(
                                                 "\x81\x7F"
                                                 "B")
                                          << 1 << 2 << 1;
  QTest::newRow("end of the text") << std::string("G0\r\n") << 4 << 1 << 2;
}

void StatusLineTest::columnCountsCharacters() {
  QFETCH(std::string, bytes);
  QFETCH(int, caret);
  QFETCH(int, column);
  QFETCH(int, line);
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, bytes, static_cast<std::size_t>(caret));
  QCOMPARE(ColumnOf(memo), static_cast<std::size_t>(column));
  QVERIFY2(
      memo->StatusLine()->Text().contains(QStringLiteral("行 %1, 列 %2").arg(line).arg(column)),
      qPrintable(memo->StatusLine()->Text()));
}

void StatusLineTest::columnOnALongRowIsCountedInSlices() {
  // A row of 9 MiB: "a", then GBK pairs, so that pairs stand across the
  // slices' ends; the caret at its end and in its middle.
  std::string row = "a";
  while (row.size() < (std::size_t{9} << 20)) row += "\xB5\xB6";
  const std::size_t chars = 1 + (row.size() - 1) / 2;
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, row + "\r\nG0", row.size());
  MemoStatusLine* status = memo->StatusLine();
  QTRY_VERIFY(status->Column().has_value());
  QCOMPARE(*status->Column(), chars + 1);
  memo->SetSelection(row.size() / 2 + 1, row.size() / 2 + 1);  // after "a" and pairs: a start
  QTRY_VERIFY(status->Column().has_value());
  QCOMPARE(*status->Column(), 1 + row.size() / 4 + 1);
}

void StatusLineTest::linesBlocksAndEncoding() {
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, "G0\r\nG1\r\nM30\r\n", 0);
  MemoStatusLine* status = memo->StatusLine();
  QVERIFY2(status->Text().contains(QStringLiteral("单步段 …")), qPrintable(status->Text()));
  QTRY_VERIFY(!w.form->Gcode1->LookingForStepBlocks());
  QVERIFY2(status->Text().endsWith(QStringLiteral("共 3 行  无单步段  GBK")),
           qPrintable(status->Text()));
  // Two lines followed by step blocks, found once the text rests.
  Prepare(w, "G0\r\nG1\r\nM301\r\nG04P500\r\nM30\r\nM301\r\nG04P500\r\n", 0);
  QTRY_VERIFY(!w.form->Gcode1->LookingForStepBlocks());
  QVERIFY2(status->Text().endsWith(QStringLiteral("共 7 行  单步段 2  GBK")),
           qPrintable(status->Text()));
  QVERIFY(memo->SwitchCodePage(CodePage::kUtf8));
  QVERIFY2(status->Text().endsWith(QStringLiteral("UTF-8")), qPrintable(status->Text()));
}

void StatusLineTest::modifiedMarkFollowsUndo() {
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, "G0", 2);
  MemoStatusLine* status = memo->StatusLine();
  status->SetFile(QStringLiteral("/cnc/jobs/part.nc"));
  QVERIFY(status->Text().startsWith(QStringLiteral("part.nc  ")));
  Type(memo, QStringLiteral("1"));
  QVERIFY(status->Modified());
  QVERIFY2(status->Text().startsWith(QStringLiteral("part.nc *  ")), qPrintable(status->Text()));
  memo->Undo();
  QVERIFY(!status->Modified());  // the text is what was opened again
  QVERIFY(status->Text().startsWith(QStringLiteral("part.nc  ")));
  memo->Redo();
  QVERIFY(status->Modified());
  status->MarkSaved();  // as an export does
  QVERIFY(!status->Modified());
  memo->Undo();
  QVERIFY(status->Modified());
}

void StatusLineTest::messageStaysUntilTheTextChanges() {
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, "G0", 2);
  MemoStatusLine* status = memo->StatusLine();
  status->SetFile(QStringLiteral("/cnc/part.nc"));
  status->ShowMessage(QStringLiteral("已插入 1 个单步段，从第 1 行起"));
  memo->SetSelection(0, 0);  // the caret moves: the message stays
  QVERIFY(status->Text().startsWith(QStringLiteral("已插入 1 个单步段，从第 1 行起  行 1, 列 1")));
  Type(memo, QStringLiteral("N"));
  QVERIFY2(status->Text().startsWith(QStringLiteral("part.nc *  ")), qPrintable(status->Text()));
}

void StatusLineTest::hiddenFromTheMenuAndKept() {
  {
    Window w;
    TMemo* memo = w.form->Memo1;
    MemoStatusLine* status = memo->StatusLine();
    QVERIFY(status->isVisible());
    const int viewport_height = memo->viewport()->height();
    QVERIFY(status->geometry().top() >= memo->viewport()->geometry().bottom());
    QMenu* menu = ContextMenu(memo);
    QAction* entry = Entry(menu, QStringLiteral("状态栏"));
    QVERIFY(entry != nullptr);
    QVERIFY(entry->isChecked());
    entry->trigger();
    menu->close();
    QVERIFY(!status->isVisible());
    QVERIFY(memo->viewport()->height() > viewport_height);  // its row goes to the text
    QVERIFY(!LoadStatusLineShown());
  }
  Window again;
  QVERIFY(!again.form->Memo1->StatusLine()->isVisible());
  QMenu* menu = ContextMenu(again.form->Memo1);
  QAction* entry = Entry(menu, QStringLiteral("状态栏"));
  QVERIFY(entry != nullptr && !entry->isChecked());
  entry->trigger();
  menu->close();
  QVERIFY(again.form->Memo1->StatusLine()->isVisible());
  QVERIFY(LoadStatusLineShown());
}

void StatusLineTest::noticeRowStaysWhileTheStatusIsHidden() {
  Window w;
  MemoStatusLine* status = w.form->Memo1->StatusLine();
  status->SetRowShown(false);
  QVERIFY(!status->isVisible());
  status->ShowNotice(QStringLiteral("文件已在磁盘上被修改：part.nc"), true);
  QVERIFY(status->isVisible());
  QVERIFY(status->WantedHeight() > 0);
  QCOMPARE(status->NoticeText(), QStringLiteral("文件已在磁盘上被修改：part.nc"));
  status->HideNotice();
  QVERIFY(!status->isVisible());
}

void StatusLineTest::zoomByKeysAndWheel() {
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, std::string(20000, '\n'), 0);  // five-digit line numbers
  const int pixels = QFontInfo(memo->font()).pixelSize();
  const int gutter = memo->GutterWidth();
  const int line = memo->CaretRect().height();
  const QFont bar_font = memo->Bar()->font();
  const struct {
    const char* name;
    std::function<void()> act;
    int steps;
  } cases[] = {
      {"Ctrl++", [&] { QTest::keyClick(memo, Qt::Key_Plus, Qt::ControlModifier); }, 1},
      {"Ctrl+=", [&] { QTest::keyClick(memo, Qt::Key_Equal, Qt::ControlModifier); }, 2},
      {"Ctrl+wheel up", [&] { Wheel(memo, 120, Qt::ControlModifier); }, 3},
      {"half notches add up",
       [&] {
         Wheel(memo, 60, Qt::ControlModifier);
         Wheel(memo, 60, Qt::ControlModifier);
       },
       4},
      {"Ctrl+-", [&] { QTest::keyClick(memo, Qt::Key_Minus, Qt::ControlModifier); }, 3},
      {"Ctrl+wheel down", [&] { Wheel(memo, -120, Qt::ControlModifier); }, 2},
      {"wheel alone scrolls", [&] { Wheel(memo, -120, Qt::NoModifier); }, 2},
  };
  for (const auto& c : cases) {
    c.act();
    QCOMPARE(memo->Zoom()->Steps(), c.steps);
    QCOMPARE(QFontInfo(memo->font()).pixelSize(), MemoZoom::PixelsAt(pixels, c.steps));
    QCOMPARE(LoadZoom(), c.steps);
  }
  QVERIFY(memo->FirstVisibleRow() > 0);  // the plain wheel scrolled
  // Larger text: the line numbers and the rows follow; the bar keeps its size.
  QVERIFY(memo->GutterWidth() > gutter);
  QVERIFY(memo->CaretRect().height() > line);
  QCOMPARE(QFontInfo(memo->Bar()->font()).pixelSize(), QFontInfo(bar_font).pixelSize());
  QTest::keyClick(memo, Qt::Key_0, Qt::ControlModifier);
  QCOMPARE(memo->Zoom()->Steps(), 0);
  QCOMPARE(QFontInfo(memo->font()).pixelSize(), pixels);
  QCOMPARE(memo->GutterWidth(), gutter);
  QCOMPARE(memo->CaretRect().height(), line);
  // The steps end at their limits.
  for (int i = 0; i < 30; ++i) QTest::keyClick(memo, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(memo->Zoom()->Steps(), kMinZoom);
  QVERIFY(QFontInfo(memo->font()).pixelSize() >= 4);
}

void StatusLineTest::zoomIsKeptBetweenRuns() {
  int pixels = 0;
  {
    Window w;
    pixels = QFontInfo(w.form->Memo1->font()).pixelSize();
    w.form->Memo1->Zoom()->SetSteps(3);
  }
  Window again;
  QCOMPARE(again.form->Memo1->Zoom()->Steps(), 3);
  // Taken from the window's font, which the design sets after the box is made.
  QCOMPARE(QFontInfo(again.form->Memo1->font()).pixelSize(), MemoZoom::PixelsAt(pixels, 3));
  QCOMPARE(again.form->Memo1->font().family(), again.form->font().family());
}

QTEST_MAIN(StatusLineTest)
#include "status_line_test.moc"

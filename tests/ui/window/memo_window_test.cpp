// The text box inside the window: a file dropped on it is opened, the step
// start line marks its gutter, undo across Open and Process, the encoding of
// an opened file, Qt's own Chinese words in its context menu.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTranslator>

#include "testing/memo_input.h"
#include "testing/test_support.h"
#include "testing/window_fixture.h"
#include "ui/platform/qt_translations.h"

using namespace kvt7;
using namespace kvt7::ui;
using namespace kvt7::ui::testing;
using kvt7::testing::Escaped;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;

namespace {

void Prepare(Window& w, const std::string& bytes, std::size_t caret) {
  PrepareBox(w.form->Memo1, bytes, caret);
}

// The entries of the box's context menu, opened by a right click at its
// second character and closed again (empty when no menu opened).
QList<QAction*> ContextMenuActions(TMemo* memo) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, memo->PointOf(1),
                          memo->viewport()->mapToGlobal(memo->PointOf(1)));
  QApplication::sendEvent(memo->viewport(), &event);
  QMenu* menu = memo->findChild<QMenu*>();
  if (menu == nullptr) return {};
  QList<QAction*> actions = menu->actions();
  menu->close();
  return actions;
}

}  // namespace

class MemoWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void droppedFileIsOpened();
  void lineNumbersAndStepMarks();
  void undoAcrossProcessAndOpen();
  void contextMenuIsChinese();
  void contextMenuOffersThePreview();
  void utf8FileIsShownAndTypedInUtf8();
  void undoOfAnOpenBringsBackItsEncoding();
};

// A file dropped on the box is not text for it: the window opens it.
void MemoWindowTest::droppedFileIsOpened() {
  Window w;
  TMemo* memo = w.form->Memo1;
  Prepare(w, "G0\r\nM30", 0);
  const QPointF at = memo->PointOf(4) + QPoint(1, 3);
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

void MemoWindowTest::lineNumbersAndStepMarks() {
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
  QCOMPARE(f.Gcode1->StepStartLine(), std::int64_t{4});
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

void MemoWindowTest::undoAcrossProcessAndOpen() {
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

void MemoWindowTest::contextMenuIsChinese() {
  QTranslator translator;
  if (InstallQtTranslations(translator, QLocale(QLocale::Chinese, QLocale::China)).isEmpty()) {
    QSKIP("Qt's Chinese translations are not installed (qt6-translations-l10n)");
  }
  Window w;
  Prepare(w, "G0 X1", 0);
  const QList<QAction*> actions = ContextMenuActions(w.form->Memo1);
  QVERIFY(!actions.isEmpty());
  QStringList texts;
  for (QAction* action : actions) {
    if (!action->isSeparator()) texts << action->text();
  }
  QApplication::removeTranslator(&translator);
  // Undo, copy, paste and select all in Qt's own Chinese words.
  QVERIFY2(texts.contains(QStringLiteral("撤消(&U)")) || texts.contains(QStringLiteral("撤销(&U)")),
           qPrintable(texts.join(QLatin1Char('|'))));
  QVERIFY2(texts.contains(QStringLiteral("复制(&C)")), qPrintable(texts.join(QLatin1Char('|'))));
  QVERIFY2(texts.contains(QStringLiteral("全选")), qPrintable(texts.join(QLatin1Char('|'))));
}

// The window adds its entries to the box's menu after go to line, behind a
// separator: Open, Process and Export, the recent files, then the toolpath
// preview with its shortcut; the status line's switch follows them, and the
// G-code room's entries come last.
void MemoWindowTest::contextMenuOffersThePreview() {
  Window w;
  Prepare(w, "G0 X1", 0);
  const QList<QAction*> actions = ContextMenuActions(w.form->Memo1);
  QCOMPARE(actions.size(), 28);
  QVERIFY(actions[13]->isSeparator());
  QCOMPARE(actions[14]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  QCOMPARE(actions[17]->text(), QStringLiteral("最近打开的文件"));
  QCOMPARE(actions[18]->text(), QStringLiteral("刀路预览"));
  QCOMPARE(actions[18]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  QVERIFY(actions[18]->isEnabled());
  QVERIFY(actions[19]->isSeparator());
  QCOMPARE(actions[20]->text(), QStringLiteral("状态栏"));
}

void MemoWindowTest::utf8FileIsShownAndTypedInUtf8() {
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

void MemoWindowTest::undoOfAnOpenBringsBackItsEncoding() {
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

QTEST_MAIN(MemoWindowTest)
#include "memo_window_test.moc"

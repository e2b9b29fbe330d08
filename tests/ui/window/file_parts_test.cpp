// The window and its open file: the keys of the three commands, what the
// status line says after Open, Process and Export, the recent files, and a
// file changed on disk with its reload.
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/test_support.h"
#include "testing/window_fixture.h"
#include "ui/textview/key_map.h"
#include "ui/textview/status_line.h"
#include "ui/textview/view_settings.h"
#include "ui/window/recent_files.h"

using namespace kvt7;
using namespace kvt7::ui;
using kvt7::testing::ReadFile;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;
using kvt7::ui::testing::kExported;
using kvt7::ui::testing::Key;
using kvt7::ui::testing::kProcessed;
using kvt7::ui::testing::Type;
using kvt7::ui::testing::Window;

namespace {

QString Q(const std::string& path) { return QString::fromStdString(path); }

QMenu* ContextMenu(TMemo* memo) {
  // A menu closed before is gone first.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QContextMenuEvent event(QContextMenuEvent::Mouse, memo->PointOf(0),
                          memo->viewport()->mapToGlobal(memo->PointOf(0)));
  QApplication::sendEvent(memo->viewport(), &event);
  return memo->findChild<QMenu*>();
}

QMenu* RecentMenu(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (action->menu() != nullptr && action->text() == QStringLiteral("最近打开的文件")) {
      return action->menu();
    }
  }
  return nullptr;
}

// A file written again with other bytes and a later time.
void Rewrite(const std::string& name, const std::string& bytes) {
  // File times may be as coarse as the system's tick.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WriteFile(name, bytes);
}

QLabel* ReloadLink(MemoStatusLine* status) {
  for (QLabel* label : status->findChildren<QLabel*>()) {
    if (label->text().contains(QStringLiteral("重新载入"))) return label;
  }
  return nullptr;
}

}  // namespace

class FilePartsTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void keysRunTheThreeCommands();
  void processKeyFindsTheFieldsNormalised_data();
  void processKeyFindsTheFieldsNormalised();
  void keysAreListedInTheMenu();
  void processSaysWhatWentIn_data();
  void processSaysWhatWentIn();
  void recentFilesKeepTheLastTen();
  void recentFilesMenuOpensGreysAndClears();
  void fileChangedOnDiskIsToldAndReloaded();
  void fileRemovedOnDiskIsTold();
  void exportOverAChangedFileReplacesIt();
};

void FilePartsTest::init() { SettingsStore().clear(); }

void FilePartsTest::keysRunTheThreeCommands() {
  TempDir dir;
  WriteFile(dir.File("a.nc"), "G0\nM30\n");
  Window w;
  TMemo* memo = w.form->Memo1;
  w.fake.Confirm(Q(dir.File("a.nc")));
  Key(memo, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(w.fake.requests.size(), std::size_t{1});
  QCOMPARE(w.Bytes(), std::string("G0\r\nM30\r\n"));
  QVERIFY(memo->hasFocus());  // the key left the focus where it was
  Key(memo, Qt::Key_F5);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kProcessed);
  QCOMPARE(w.Bytes(), std::string("G0\r\nM301\r\nG04P500\r\nM30\r\nM301\r\nG04P500\r\n"));
  w.fake.Confirm(Q(dir.File("b.nc")));
  Key(memo, Qt::Key_S, Qt::ControlModifier);
  QCOMPARE(w.fake.boxes.size(), std::size_t{2});
  QCOMPARE(w.fake.boxes[1].text, kExported);
  QCOMPARE(ReadFile(dir.File("b.nc")), w.Bytes());
  // From a number field too: the keys belong to the window.
  w.form->Edit1->setFocus(Qt::TabFocusReason);
  Key(w.form->Edit1, Qt::Key_F5);
  QCOMPARE(w.fake.boxes.size(), std::size_t{3});
  QCOMPARE(w.form->Edit1->Text(), QStringLiteral("1"));
}

// F5 typed in a number field finds the field normalised, as a click on the
// button does (the click takes the focus from the field first): the dwell
// goes into the block as the field holds it.
void FilePartsTest::processKeyFindsTheFieldsNormalised_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("a dwell that is no number")
      << QStringLiteral("Edit2") << QStringLiteral("abc") << QStringLiteral("500")
      << QByteArray("G0\r\nM301\r\nG04P500\r\n");
  QTest::newRow("a dwell too large")
      << QStringLiteral("Edit2") << QStringLiteral("99999999999") << QStringLiteral("500")
      << QByteArray("G0\r\nM301\r\nG04P500\r\n");
  QTest::newRow("a dwell in hexadecimal")
      << QStringLiteral("Edit2") << QStringLiteral(" $10") << QStringLiteral("16")
      << QByteArray("G0\r\nM301\r\nG04P16\r\n");
  QTest::newRow("a start line that is no number")
      << QStringLiteral("Edit1") << QStringLiteral("abc") << QStringLiteral("1")
      << QByteArray("G0\r\nM301\r\nG04P500\r\n");
}

void FilePartsTest::processKeyFindsTheFieldsNormalised() {
  QFETCH(QString, field);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  QFETCH(QByteArray, bytes);
  Window w;
  w.form->Memo1->Lines().SetText("G0");
  TEdit* edit = field == QStringLiteral("Edit1") ? w.form->Edit1 : w.form->Edit2;
  edit->setFocus(Qt::TabFocusReason);
  edit->selectAll();
  Type(edit, typed);
  QCOMPARE(edit->Text(), typed);
  Key(edit, Qt::Key_F5);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.Bytes(), bytes.toStdString());
  QCOMPARE(edit->Text(), shown);
  QVERIFY(edit->hasFocus());  // the key left the focus where it was
}

void FilePartsTest::keysAreListedInTheMenu() {
  Window w;
  QMenu* menu = ContextMenu(w.form->Memo1);
  QVERIFY(menu != nullptr);
  QStringList entries;
  for (QAction* action : menu->actions()) {
    if (!action->shortcut().isEmpty()) {
      entries << action->text() + QLatin1Char(' ') + action->shortcut().toString();
    }
  }
  for (const char* entry : {"打开文件 Ctrl+O", "处理文件 F5", "导出文件 Ctrl+S"}) {
    QVERIFY2(entries.contains(QString::fromUtf8(entry)), entry);
  }
  // None of them is a key of the box.
  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::Key_F5),
                                  QKeySequence(Qt::CTRL | Qt::Key_S)}) {
    QKeyEvent press(QEvent::KeyPress, key[0].key(), key[0].keyboardModifiers());
    QVERIFY(!CommandFor(press).has_value());
    QVERIFY(!IsEditingKey(press));
  }
  menu->close();
}

void FilePartsTest::processSaysWhatWentIn_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("said");
  QTest::newRow("from line 5 of 10")
      << QStringLiteral("5") << QStringLiteral("已插入 6 个单步段，从第 5 行起");
  QTest::newRow("every line") << QStringLiteral("0")
                              << QStringLiteral("已插入 10 个单步段，从第 1 行起");
  QTest::newRow("the last line") << QStringLiteral("$A")
                                 << QStringLiteral("已插入 1 个单步段，从第 10 行起");
  QTest::newRow("past the end") << QStringLiteral("12345")
                                << QStringLiteral(
                                       "未插入单步段：从第 12345 行起没有行（共 10 行）");
}

void FilePartsTest::processSaysWhatWentIn() {
  QFETCH(QString, start);
  QFETCH(QString, said);
  Window w;
  w.form->Memo1->Lines().SetText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10");
  w.form->Edit1->setText(start);
  w.form->Button2->click();
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kProcessed);  // the notice stays as it is
  QCOMPARE(w.form->Memo1->StatusLine()->Message(), said);
  QVERIFY(w.form->Memo1->StatusLine()->Text().startsWith(said));
}

void FilePartsTest::recentFilesKeepTheLastTen() {
  TempDir dir;
  Window w;
  for (int i = 1; i <= 12; ++i) {
    const std::string name = dir.File("p" + std::to_string(i) + ".nc");
    WriteFile(name, "G0\r\n");
    if (i % 2 == 0) {
      w.fake.Confirm(Q(name));  // through the dialog
      w.form->Button1->click();
    } else {
      w.form->OpenFileByName(Q(name));  // as a drop or the command line
    }
  }
  QStringList names = RecentFiles::Names();
  QCOMPARE(names.size(), RecentFiles::kMax);
  QCOMPARE(names.front(), QDir::toNativeSeparators(Q(dir.File("p12.nc"))));
  QCOMPARE(names.back(), QDir::toNativeSeparators(Q(dir.File("p3.nc"))));
  // Opened again, a file goes to the top once.
  w.form->OpenFileByName(Q(dir.File("p5.nc")));
  names = RecentFiles::Names();
  QCOMPARE(names.size(), RecentFiles::kMax);
  QCOMPARE(names.front(), QDir::toNativeSeparators(Q(dir.File("p5.nc"))));
  QCOMPARE(names.count(names.front()), 1);
  // A name that does not exist is not opened and does not go in.
  w.form->OpenFileByName(Q(dir.File("missing.nc")));
  QCOMPARE(RecentFiles::Names(), names);
  // Kept for the next run.
  Window again;
  QCOMPARE(RecentFiles::Names(), names);
}

void FilePartsTest::recentFilesMenuOpensGreysAndClears() {
  TempDir dir;
  WriteFile(dir.File("a.nc"), "A\r\n");
  WriteFile(dir.File("b.nc"), "B\r\n");
  Window w;
  w.form->OpenFileByName(Q(dir.File("a.nc")));
  w.form->OpenFileByName(Q(dir.File("b.nc")));
  std::filesystem::remove(dir.File("b.nc"));
  QMenu* menu = ContextMenu(w.form->Memo1);
  QMenu* recent = RecentMenu(menu);
  QVERIFY(recent != nullptr);
  QList<QAction*> entries = recent->actions();
  QCOMPARE(entries.size(), 4);  // b, a, a separator, clear
  QVERIFY(entries[0]->text().endsWith(QDir::toNativeSeparators(Q(dir.File("b.nc")))));
  QVERIFY(!entries[0]->isEnabled());  // removed: greyed, its name kept
  QVERIFY(entries[1]->isEnabled());
  entries[1]->trigger();
  menu->close();
  QTRY_COMPARE(w.Bytes(), std::string("A\r\n"));
  QCOMPARE(w.form->OpenDialog1->FileName, QDir::toNativeSeparators(Q(dir.File("a.nc"))));
  menu = ContextMenu(w.form->Memo1);
  recent = RecentMenu(menu);
  recent->actions().back()->trigger();  // clear
  menu->close();
  QVERIFY(RecentFiles::Names().isEmpty());
  menu = ContextMenu(w.form->Memo1);
  recent = RecentMenu(menu);
  QCOMPARE(recent->actions().size(), 3);  // "none", a separator, clear
  QVERIFY(!recent->actions().front()->isEnabled());
  QVERIFY(!recent->actions().back()->isEnabled());
  menu->close();
}

void FilePartsTest::fileChangedOnDiskIsToldAndReloaded() {
  TempDir dir;
  const std::string name = dir.File("part.nc");
  WriteFile(name, "G0\r\nM30\r\n");
  Window w;
  TMemo* memo = w.form->Memo1;
  MemoStatusLine* status = memo->StatusLine();
  w.form->OpenFileByName(Q(name));
  QVERIFY(!status->NoticeShown());
  QCOMPARE(status->File(), QDir::toNativeSeparators(Q(name)));
  Rewrite(name, "G1 X5\r\nM30\r\n");
  QTRY_VERIFY(status->NoticeShown());
  QCOMPARE(status->NoticeText(), QStringLiteral("文件已在磁盘上被修改：part.nc"));
  QLabel* link = ReloadLink(status);
  QVERIFY(link != nullptr && link->isVisible());
  QCOMPARE(w.Bytes(), std::string("G0\r\nM30\r\n"));  // nothing taken without being asked
  emit link->linkActivated(QStringLiteral("reload"));
  QCOMPARE(w.Bytes(), std::string("G1 X5\r\nM30\r\n"));
  QVERIFY(!status->NoticeShown());
  QVERIFY(!status->Modified());
  QVERIFY(w.fake.boxes.empty());  // no question, no notice
  memo->Undo();                   // the reload is one undo step
  QCOMPARE(w.Bytes(), std::string("G0\r\nM30\r\n"));
  // Changed again after the reload: told again.
  Rewrite(name, "G2\r\n");
  QTRY_VERIFY(status->NoticeShown());
}

void FilePartsTest::fileRemovedOnDiskIsTold() {
  TempDir dir;
  const std::string name = dir.File("part.nc");
  WriteFile(name, "G0\r\n");
  Window w;
  MemoStatusLine* status = w.form->Memo1->StatusLine();
  w.form->OpenFileByName(Q(name));
  std::filesystem::remove(name);
  QTRY_VERIFY(status->NoticeShown());
  QCOMPARE(status->NoticeText(), QStringLiteral("文件已从磁盘上删除：part.nc"));
  QVERIFY(!ReloadLink(status)->isVisible());  // nothing to load
  QCOMPARE(w.Bytes(), std::string("G0\r\n"));
  // Put back: it can be loaded again.
  WriteFile(name, "G9\r\n");
  QTRY_VERIFY(ReloadLink(status)->isVisible());
  QCOMPARE(status->NoticeText(), QStringLiteral("文件已在磁盘上被修改：part.nc"));
  QVERIFY(w.fake.boxes.empty());
}

void FilePartsTest::exportOverAChangedFileReplacesIt() {
  TempDir dir;
  const std::string name = dir.File("part.nc");
  WriteFile(name, "G0\r\n");
  Window w;
  MemoStatusLine* status = w.form->Memo1->StatusLine();
  w.form->OpenFileByName(Q(name));
  // An export over the file as it was opened says nothing more.
  w.fake.Confirm(Q(name));
  w.form->Button3->click();
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QVERIFY(status->Message().isEmpty());
  QVERIFY(!status->NoticeShown());  // its own export is no change
  Rewrite(name, "G1 newer\r\n");
  QTRY_VERIFY(status->NoticeShown());
  w.fake.Confirm(Q(name));
  w.form->Button3->click();
  QCOMPARE(w.fake.boxes.size(), std::size_t{2});  // the notice of the export alone
  QCOMPARE(w.fake.boxes[1].text, kExported);
  QCOMPARE(ReadFile(name), std::string("G0\r\n"));
  QCOMPARE(status->Message(), QStringLiteral("已替换磁盘上较新的文件：part.nc"));
  QVERIFY(!status->NoticeShown());
  QVERIFY(!status->Modified());
  QTest::qWait(1200);  // a look of the watch after the export: no change
  QVERIFY(!status->NoticeShown());
}

QTEST_MAIN(FilePartsTest)
#include "file_parts_test.moc"

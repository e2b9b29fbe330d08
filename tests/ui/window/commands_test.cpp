// The window's commands with scripted dialogs: Open, Process, Export, the
// number fields and the link.
#include <unistd.h>

#include <QDir>
#include <QTest>
#include <filesystem>

#include "testing/test_support.h"
#include "testing/window_fixture.h"

using namespace kvt7;
using namespace kvt7::ui;
using kvt7::testing::Failure;
using kvt7::testing::ReadFile;
using kvt7::testing::SystemText;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;
using kvt7::ui::testing::Click;
using kvt7::ui::testing::Gbk;
using kvt7::ui::testing::kExported;
using kvt7::ui::testing::Key;
using kvt7::ui::testing::kMissing;
using kvt7::ui::testing::kNotice;
using kvt7::ui::testing::kProcessed;
using kvt7::ui::testing::Type;
using kvt7::ui::testing::Window;

namespace {

// Drives a real window by clicks and keys while w.fake stands in for the file dialogs, the message
// boxes and the opening of links. A test queues an answer with Confirm before it clicks; a dialog
// that finds no answer queued is cancelled. The fake records what it was asked in requests, boxes
// and opened, and the tests compare these records with the files on disk and with w.Bytes(), the
// box's text with CR LF breaks. Button1 opens, Button2 processes and Button3 exports. A new window
// holds kHint, so finding it again shows that a failed command left the text alone.
const std::string kHint = Gbk(QStringLiteral("请先设置好参数再按处理文件。")) + "\r\n";

QString Q(const std::string& path) { return QString::fromStdString(path); }

// Runs in a temporary current folder, as the relative "*.Tap" is looked up there.
class InFolder {
 public:
  // The destructor's body runs before the members are destroyed, so the process has left the
  // temporary folder by the time dir goes. Declare it before the Window, so that the window lives
  // wholly inside the folder.
  InFolder() : old_(QDir::currentPath()) { QDir::setCurrent(Q(dir.Name())); }
  ~InFolder() { QDir::setCurrent(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  TempDir dir;

 private:
  QString old_;
};

}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void openHandsTheDesignToTheDialog();
  void firstOpenCancelledWithoutMatch();
  void firstOpenCancelledWithAFileMatchingThePattern();
  void openLoadsWithBreaksAsCrLfAndNoNotice();
  void cancelAfterAnOpenReloadsThatFile();
  void cancelAfterTheFileWasDeleted();
  void typedMissingNameThenExportIsPresetToIt();
  void openFailuresShowTheErrorBoxAndKeepTheText_data();
  void openFailuresShowTheErrorBoxAndKeepTheText();
  void exportBeforeAnyOpenStartsFromThePattern();
  void exportRightAfterOpenOverwritesTheOpenedFile();
  void twoExportsStartFromTheOpenName();
  void exportCancelledWritesNothing();
  void exportFailuresShowTheErrorBox_data();
  void exportFailuresShowTheErrorBox();
  void longNamesAreOpenedAndExported();
  void filtersAreRememberedApart();
  void processRightAfterStart();
  void processEmptyBox();
  void processReadsTheControls();
  void processWithNoEntrySelected();
  void buttonsRunFromTheKeyboard();
  void dwellFieldIsNormalisedBeforeTheClickRuns();
  void startFieldKeepsItsTextOverALinkClick();
  void linkWithoutHandlerSaysNothing();
};

// No answer is queued, so the dialog is cancelled, but its request is recorded all the same and
// shows what the window asked for.
void CommandsTest::openHandsTheDesignToTheDialog() {
  InFolder folder;
  Window w;
  Click(w.form->Button1);
  QCOMPARE(w.fake.requests.size(), std::size_t{1});
  const FileDialogRequest& r = w.fake.requests[0];
  QVERIFY(r.kind == FileDialogRequest::Kind::kOpen);
  QCOMPARE(r.file_name, QStringLiteral("*.Tap"));
  QCOMPARE(r.filter_names,
           QStringList({QStringLiteral("TAP"), QStringLiteral("NC"), QStringLiteral("UG NCFile"),
                        QStringLiteral("Txt"), QStringLiteral("All File")}));
  QCOMPARE(r.filter_patterns,
           QStringList({QStringLiteral("*.Tap"), QStringLiteral("*.Nc"), QStringLiteral("*.Ptp"),
                        QStringLiteral("*.Txt"), QStringLiteral("*.*")}));
  // Filters count from 1, so this is "TAP", the first of the five.
  QCOMPARE(r.filter_index, 1);
  QCOMPARE(r.default_extension, QStringLiteral("Tap"));
}

// A cancelled Open does not end the command: it goes on with the name the dialog holds, here still
// the pattern "*.Tap". As no file in the folder matches it, the missing-file notice appears and
// the text stays.
void CommandsTest::firstOpenCancelledWithoutMatch() {
  InFolder folder;
  WriteFile(folder.dir.File("part.nc"), "G0\n");  // does not match *.Tap
  Window w;
  Click(w.form->Button1);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kMissing);
  QCOMPARE(w.fake.boxes[0].caption, kNotice);
  QCOMPARE(w.fake.boxes[0].flags, kMbOk);
  QCOMPARE(w.Bytes(), kHint);
}

// One matching file is enough to get past the missing-file check. The command then tries to open
// the pattern itself as a name, which fails, so the error box appears in place of the notice.
void CommandsTest::firstOpenCancelledWithAFileMatchingThePattern() {
  InFolder folder;
  WriteFile(folder.dir.File("PART.TAP"), "G0\n");  // matched without regard to case
  Window w;
  Click(w.form->Button1);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  // The message gives the full path under the current folder, although the dialog held the
  // relative "*.Tap".
  QCOMPARE(w.fake.boxes[0].text,
           QStringLiteral("Cannot open file \"%1\". %2.")
               .arg(Q(folder.dir.File("*.Tap")), Q(SystemText(Failure::kWildcardName))));
  QCOMPARE(w.fake.boxes[0].caption, w.application.Title());
  QCOMPARE(w.fake.boxes[0].flags, kMbOk | kMbIconError);
  QCOMPARE(w.Bytes(), kHint);
}

void CommandsTest::openLoadsWithBreaksAsCrLfAndNoNotice() {
  TempDir dir;
  // The four high bytes are the GBK form of the two characters compared below. The lone LF and the
  // lone CR must each count as one break, and the last line has none, so none may be added at the
  // end.
  WriteFile(dir.File("a.nc"), "(\xB5\xB6\xBE\xDF)\nG0\rM30");
  Window w;
  w.fake.Confirm(Q(dir.File("a.nc")));
  Click(w.form->Button1);
  QVERIFY(w.fake.boxes.empty());
  QCOMPARE(w.Bytes(), std::string("(\xB5\xB6\xBE\xDF)\r\nG0\r\nM30"));
  QCOMPARE(w.form->Memo1->toPlainText(), QStringLiteral("(刀具)\nG0\nM30"));
  QCOMPARE(w.form->OpenDialog1->FileName, Q(dir.File("a.nc")));
}

// After a successful Open the dialog keeps that name, so a later cancel loads the file again and
// drops whatever was processed or typed since.
void CommandsTest::cancelAfterAnOpenReloadsThatFile() {
  TempDir dir;
  WriteFile(dir.File("a.nc"), "G0\r\nM30\r\n");
  Window w;
  w.fake.Confirm(Q(dir.File("a.nc")));
  Click(w.form->Button1);
  Click(w.form->Button2);  // processed: the box now holds the converted text
  // Makes sure the text really differs from the file; otherwise the comparison after the reload
  // would prove nothing.
  QVERIFY(w.Bytes() != "G0\r\nM30\r\n");
  w.form->Memo1->appendPlainText(QStringLiteral("typed by hand"));
  Click(w.form->Button1);  // cancelled: the same file again
  QCOMPARE(w.Bytes(), std::string("G0\r\nM30\r\n"));
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});  // only the processing notice
  QCOMPARE(w.fake.boxes[0].text, kProcessed);
}

void CommandsTest::cancelAfterTheFileWasDeleted() {
  TempDir dir;
  WriteFile(dir.File("a.nc"), "G0\r\n");
  Window w;
  w.fake.Confirm(Q(dir.File("a.nc")));
  Click(w.form->Button1);
  std::filesystem::remove(dir.File("a.nc"));
  w.form->Memo1->appendPlainText(QStringLiteral("M30"));
  // Taken after the typed line, so the comparison at the end shows that unsaved edits survive when
  // the file to reload is gone.
  const std::string before = w.Bytes();
  Click(w.form->Button1);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kMissing);
  QCOMPARE(w.Bytes(), before);
}

// The Open dialog keeps a confirmed name even if no such file exists, and Export takes its preset
// from there.
void CommandsTest::typedMissingNameThenExportIsPresetToIt() {
  TempDir dir;
  Window w;
  w.fake.Confirm(Q(dir.File("new.nc")));
  Click(w.form->Button1);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kMissing);
  Click(w.form->Button3);  // cancelled
  QCOMPARE(w.fake.requests.back().file_name, Q(dir.File("new.nc")));
  QVERIFY(w.fake.requests.back().kind == FileDialogRequest::Kind::kSave);
}

void CommandsTest::openFailuresShowTheErrorBoxAndKeepTheText_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("reason");
  // The explicit length is needed because QByteArray would otherwise stop at the first NUL.
  QTest::newRow("nul at start") << QByteArray("\0G0\r\n", 5)
                                << "It holds a NUL byte at offset 0 and is not a text file.";
  // An octal escape takes at most three digits, so \000 is the NUL and the 1 after it is a
  // character of its own: G, 0, CR, LF, G, NUL, 1 make 7 bytes with the NUL at offset 5.
  QTest::newRow("nul in middle") << QByteArray("G0\r\nG\0001", 7)
                                 << "It holds a NUL byte at offset 5 and is not a text file.";
  QTest::newRow("nul at end") << QByteArray("G0\r\n\0", 5)
                              << "It holds a NUL byte at offset 4 and is not a text file.";
}

void CommandsTest::openFailuresShowTheErrorBoxAndKeepTheText() {
  QFETCH(QByteArray, content);
  QFETCH(QString, reason);
  TempDir dir;
  // The view carries the size along, so that the bytes from the NUL onwards reach the file too.
  WriteFile(dir.File("bad.nc"),
            std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
  Window w;
  w.fake.Confirm(Q(dir.File("bad.nc")));
  Click(w.form->Button1);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text,
           QStringLiteral("Cannot open file \"%1\". %2").arg(Q(dir.File("bad.nc")), reason));
  QCOMPARE(w.fake.boxes[0].flags, kMbOk | kMbIconError);
  QCOMPARE(w.Bytes(), kHint);
  // The dialog took the name all the same: Export is preset to it.
  Click(w.form->Button3);
  QCOMPARE(w.fake.requests.back().file_name, Q(dir.File("bad.nc")));
}

void CommandsTest::exportBeforeAnyOpenStartsFromThePattern() {
  Window w;
  Click(w.form->Button3);
  QCOMPARE(w.fake.requests.size(), std::size_t{1});
  const FileDialogRequest& r = w.fake.requests[0];
  QVERIFY(r.kind == FileDialogRequest::Kind::kSave);
  QCOMPARE(r.file_name, QStringLiteral("*.Tap"));
  // The patterns are spelt differently from those of Open, "*.TAP" against "*.Tap" for instance,
  // so the two lists cannot be compared with one shared constant.
  QCOMPARE(r.filter_patterns,
           QStringList({QStringLiteral("*.TAP"), QStringLiteral("*.NC"), QStringLiteral("*.PTP"),
                        QStringLiteral("*.Txt"), QStringLiteral("*.*")}));
  QCOMPARE(r.default_extension, QStringLiteral("Tap"));
}

void CommandsTest::exportRightAfterOpenOverwritesTheOpenedFile() {
  TempDir dir;
  WriteFile(dir.File("a.nc"), "G0\nM30\n");
  Window w;
  w.fake.Confirm(Q(dir.File("a.nc")));
  Click(w.form->Button1);
  w.fake.Confirm(Q(dir.File("a.nc")));  // the preset name, confirmed at once
  Click(w.form->Button3);
  // Export writes the box's text with CR LF breaks, so a file opened with bare LF comes back
  // changed even without an edit.
  QCOMPARE(ReadFile(dir.File("a.nc")), std::string("G0\r\nM30\r\n"));
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kExported);
  QCOMPARE(w.fake.boxes[0].caption, kNotice);
}

void CommandsTest::twoExportsStartFromTheOpenName() {
  TempDir dir;
  WriteFile(dir.File("a.nc"), "G0\r\n");
  Window w;
  w.fake.Confirm(Q(dir.File("a.nc")));
  Click(w.form->Button1);
  w.fake.Confirm(Q(dir.File("b.nc")));
  Click(w.form->Button3);
  // Cancelled, but its request is what counts: requests[0] is the Open, and both exports after it
  // must offer a.nc, though the first one wrote b.nc.
  Click(w.form->Button3);
  QCOMPARE(w.fake.requests.size(), std::size_t{3});
  QCOMPARE(w.fake.requests[1].file_name, Q(dir.File("a.nc")));
  QCOMPARE(w.fake.requests[2].file_name, Q(dir.File("a.nc")));
  QCOMPARE(ReadFile(dir.File("b.nc")), std::string("G0\r\n"));
}

// Unlike a cancelled Open, a cancelled Export ends the command, without any box.
void CommandsTest::exportCancelledWritesNothing() {
  TempDir dir;
  Window w;
  Click(w.form->Button3);
  QVERIFY(w.fake.boxes.empty());
  QVERIFY(std::filesystem::is_empty(dir.path()));
}

void CommandsTest::exportFailuresShowTheErrorBox_data() {
  // The name chosen: a file in the test's folder ("" for the folder itself),
  // or an absolute name; {name} in the message is its full name.
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("message");
#ifndef _WIN32
  // This device can be opened but refuses the data written to it, so the failure comes from the
  // write and not from the creation. That message holds no file name.
  QTest::newRow("full disk") << "/dev/full"
                             << "Stream write error.";
#endif
  QTest::newRow("missing folder") << "no/such/out.nc"
                                  << Q("Cannot create file \"{name}\". " +
                                       SystemText(Failure::kNoFolder) + ".");
  QTest::newRow("a folder") << ""
                            << Q("Cannot create file \"{name}\". " +
                                 SystemText(Failure::kFolderOpened) + ".");
}

void CommandsTest::exportFailuresShowTheErrorBox() {
  QFETCH(QString, target);
  QFETCH(QString, message);
  TempDir dir;
  // Turns the row's target into the name to confirm: "/dev/full" is absolute and stays, "" becomes
  // the test's folder, and "no/such/out.nc" is placed inside it.
  const QString name = QDir::isAbsolutePath(target) ? target
                       : target.isEmpty()           ? Q(dir.Name())
                                                    : Q(dir.File(target.toStdString()));
  Window w;
  w.fake.Confirm(name);
  Click(w.form->Button3);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, message.replace(QStringLiteral("{name}"), name));
  QCOMPARE(w.fake.boxes[0].flags, kMbOk | kMbIconError);
  QCOMPARE(w.Bytes(), kHint);
  // A failed export may leave nothing behind, neither a partial file nor the missing folders of
  // the path.
  QVERIFY(std::filesystem::is_empty(dir.path()));
}

void CommandsTest::longNamesAreOpenedAndExported() {
  // A folder deeper than 260 characters, made under its long form on Windows.
  TempDir dir;
  // The two parts and the slash make 241 characters, so the test's folder has to add at least 20;
  // the check below catches a shorter one. Each part by itself stays within what a folder entry
  // may hold.
  const std::string deep = dir.File(std::string(120, 'd') + "/" + std::string(120, 'e'));
  QVERIFY(deep.size() > 260);
#ifdef _WIN32
  std::filesystem::create_directories(L"\\\\?\\" + kvt7::testing::NativePath(deep).wstring());
#else
  std::filesystem::create_directories(deep);
#endif
  const QString name = Q(deep) + QDir::separator() + QStringLiteral("part.nc");
  Window w;
  w.form->Memo1->Lines().SetText("G0\nM30");
  w.fake.Confirm(name);
  Click(w.form->Button3);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kExported);
  // Replaces the exported text, so that finding it again after the Open shows it was read from the
  // file.
  w.form->Memo1->Lines().SetText("other");
  w.fake.Confirm(name);
  Click(w.form->Button1);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.Bytes(), std::string("G0\r\nM30"));
  // The next dialogs start from the whole name.
  Click(w.form->Button3);
  QCOMPARE(w.fake.requests.back().file_name, name);

  // A last part longer than a folder entry may be: the create failure says so.
  const QString too_long = Q(dir.File(std::string(300, 'x')));
  w.fake.Confirm(too_long);
  Click(w.form->Button3);
  QCOMPARE(w.fake.boxes.size(), std::size_t{2});
  // Only the beginning is compared, as the reason that follows is left open here.
  QVERIFY2(
      w.fake.boxes[1].text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(too_long)),
      qPrintable(w.fake.boxes[1].text));
  QCOMPARE(w.fake.boxes[1].flags, kMbOk | kMbIconError);
}

// Open and Export each remember the filter last confirmed in their own dialog. The requests in
// order: 0 is Open, confirmed with filter 2; 1 is Open, starting at 2; 2 is Export, still at 1; 3
// is Export, confirmed with 4; 4 is Export, starting at 4; 5 is Open, still at 2. Adding a click
// in between shifts these indices.
void CommandsTest::filtersAreRememberedApart() {
  TempDir dir;
  WriteFile(dir.File("a.Nc"), "G0\r\n");
  Window w;
  w.fake.Confirm(Q(dir.File("a.Nc")), 2);  // "NC"
  Click(w.form->Button1);
  Click(w.form->Button1);  // cancelled
  QCOMPARE(w.fake.requests[1].filter_index, 2);
  Click(w.form->Button3);  // cancelled
  QCOMPARE(w.fake.requests[2].filter_index, 1);
  w.fake.Confirm(Q(dir.File("b.txt")), 4);
  Click(w.form->Button3);
  Click(w.form->Button3);
  QCOMPARE(w.fake.requests[4].filter_index, 4);
  Click(w.form->Button1);
  QCOMPARE(w.fake.requests[5].filter_index, 2);
}

void CommandsTest::processRightAfterStart() {
  Window w;
  Click(w.form->Button2);
  // The hint is a line like any other, so the default settings put the two new lines after it.
  QCOMPARE(w.Bytes(), kHint + "M301\r\nG04P500\r\n");
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kProcessed);
  QCOMPARE(w.fake.boxes[0].caption, kNotice);
  QCOMPARE(w.fake.boxes[0].flags, kMbOk);
}

// No lines means nothing to insert after, yet the notice still appears.
void CommandsTest::processEmptyBox() {
  Window w;
  w.form->Memo1->clear();
  Click(w.form->Button2);
  QCOMPARE(w.Bytes(), std::string());
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kProcessed);
}

void CommandsTest::processReadsTheControls() {
  Window w;
  TForm1& f = *w.form;
  f.Memo1->setPlainText(QStringLiteral("G00 X0 Y0\nG01 X10 F100\nM30"));
  f.ComboBox1->SetItemIndex(9);
  f.ComboBox2->SetItemIndex(1);
  // Edit1 gives the first line, counted from 1, that gets lines inserted after it. With 2, the
  // first of the three lines stays alone, while the second and the third are each followed by M410
  // and G04P1000.
  f.Edit1->setText(QStringLiteral("2"));
  f.Edit2->setText(QStringLiteral("1000"));
  // The box is replaced before the notice shows.
  std::string at_notice;
  // Runs while the notice is up, so it captures what the user would see behind it; it has to be
  // set before the click.
  w.fake.on_box = [&](const auto&) { at_notice = w.Bytes(); };
  Click(f.Button2);
  const std::string expected =
      "G00 X0 Y0\r\nG01 X10 F100\r\nM410\r\nG04P1000\r\nM30\r\nM410\r\nG04P1000\r\n";
  QCOMPARE(w.Bytes(), expected);
  QCOMPARE(at_notice, expected);
  // Processing again treats the inserted lines as lines.
  f.Edit1->setText(QStringLiteral("1"));
  Click(f.Button2);
  QCOMPARE(f.Memo1->Lines().LineCount(), std::size_t{21});
}

// With both lists emptied by the keyboard, index -1, processing still runs and yields M400 instead
// of failing.
void CommandsTest::processWithNoEntrySelected() {
  Window w;
  TForm1& f = *w.form;
  f.Memo1->setPlainText(QStringLiteral("G0"));
  for (TComboBox* list : {f.ComboBox1, f.ComboBox2}) {
    list->setFocus(Qt::TabFocusReason);
    Key(list, Qt::Key_End);
    Key(list, Qt::Key_Backspace);
    QCOMPARE(list->ItemIndex(), -1);
  }
  Click(f.Button2);
  QCOMPARE(w.Bytes(), std::string("G0\r\nM400\r\nG04P500\r\n"));
}

void CommandsTest::buttonsRunFromTheKeyboard() {
  Window w;
  TForm1& f = *w.form;
  Key(f.Memo1, Qt::Key_Tab);
  Key(f.Button1, Qt::Key_Tab);
  // Enter, the keypad's Enter and Space each click the button with the focus.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    const std::size_t before = w.fake.boxes.size();
    Key(f.Button2, key);
    // Exactly one more box for each key, so a key that ran the command twice would fail here.
    QCOMPARE(w.fake.boxes.size(), before + 1);
    QCOMPARE(w.fake.boxes.back().text, kProcessed);
  }
  // Button1 and Button3 both ask for a file dialog, so an empty list shows that neither was
  // clicked on the way.
  QVERIFY(w.fake.requests.empty());  // no other button ran
}

void CommandsTest::dwellFieldIsNormalisedBeforeTheClickRuns() {
  Window w;
  TForm1& f = *w.form;
  f.Memo1->setPlainText(QStringLiteral("G0"));
  Click(f.Edit2);
  f.Edit2->selectAll();
  Type(f.Edit2, QStringLiteral("abc"));
  // Press and release are sent apart to show the order: the press alone already turns "abc" back
  // into 500, and the command that reads the field runs on the release.
  QTest::mousePress(f.Button2, Qt::LeftButton);
  QCOMPARE(f.Edit2->Text(), QStringLiteral("500"));
  QVERIFY(w.fake.boxes.empty());  // the command runs on release
  QTest::mouseRelease(f.Button2, Qt::LeftButton);
  QCOMPARE(w.Bytes(), std::string("G0\r\nM301\r\nG04P500\r\n"));
}

void CommandsTest::startFieldKeepsItsTextOverALinkClick() {
  Window w;
  TForm1& f = *w.form;
  Click(f.Edit1);
  f.Edit1->selectAll();
  Key(f.Edit1, Qt::Key_Delete);
  // The click on the link opens it without making the field give up its empty text; the click into
  // Memo1 further down is what restores the 1.
  Click(f.Label6);
  QCOMPARE(f.Edit1->Text(), QString());
  QCOMPARE(w.fake.opened.size(), std::size_t{1});
  Click(f.Memo1);
  QCOMPARE(f.Edit1->Text(), QStringLiteral("1"));
}

void CommandsTest::linkWithoutHandlerSaysNothing() {
  Window w;
  // Makes the opening of the link fail. The attempt is still recorded, and the window must stay
  // silent about the failure.
  w.fake.url_works = false;
  Click(w.form->Label6);
  QCOMPARE(w.fake.opened.size(), std::size_t{1});
  QVERIFY(w.fake.boxes.empty());
}

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"

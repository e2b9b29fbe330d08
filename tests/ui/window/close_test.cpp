// Closing the window: the question when the text holds what was never
// exported, what each answer does, and a close while long work runs.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <filesystem>

#include "testing/test_support.h"
#include "testing/window_fixture.h"
#include "ui/textview/status_line.h"

using namespace kvt7;
using namespace kvt7::ui;
using kvt7::testing::ReadFile;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;
using kvt7::ui::testing::FakeServices;
using kvt7::ui::testing::Key;
using kvt7::ui::testing::Type;
using kvt7::ui::testing::Window;

namespace {

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// What the window holds when it is closed.
enum class State {
  kUntouched,        // the text it starts with
  kEmptied,          // that text deleted, nothing opened
  kTyped,            // typed into, nothing opened
  kOpened,           // a file opened
  kEdited,           // a file opened and typed into
  kProcessed,        // a file opened and processed
  kExported,         // a file opened, processed and exported
  kEditedThenUndone  // a file opened, typed into, and every edit undone
};

// The answer to the question, when it is asked.
enum class Answer {
  kExport,           // 导出…, the save dialog confirmed
  kExportCancelled,  // 导出…, the save dialog cancelled
  kExportFails,      // 导出…, to a folder that is not there
  kDiscard,          // 不导出
  kKeepOpen          // 取消, or Esc
};

// A small part program.
constexpr const char* kPart = "G0 X1\r\nM30\r\n";

}  // namespace

Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Answer)

class CloseTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void closingAsksOnlyWhenTheTextWasNotExported_data();
  void closingAsksOnlyWhenTheTextWasNotExported();
  void closingDuringLongWorkStopsItThenCloses_data();
  void closingDuringLongWorkStopsItThenCloses();
  void closingWhileAnExportIsPutInPlaceClosesAfterItsNotice();
};

void CloseTest::initTestCase() {
  // Each case closes a window of its own; the test goes on.
  QApplication::setQuitOnLastWindowClosed(false);
}

void CloseTest::closingAsksOnlyWhenTheTextWasNotExported_data() {
  QTest::addColumn<State>("state");
  QTest::addColumn<Answer>("answer");
  QTest::addColumn<bool>("asked");
  QTest::addColumn<bool>("closes");
  QTest::addColumn<bool>("exports");
  const std::pair<const char*, State> quiet[] = {{"untouched", State::kUntouched},
                                                 {"emptied", State::kEmptied},
                                                 {"opened", State::kOpened},
                                                 {"exported", State::kExported},
                                                 {"edited then undone", State::kEditedThenUndone}};
  const std::pair<const char*, State> asking[] = {
      {"typed", State::kTyped}, {"edited", State::kEdited}, {"processed", State::kProcessed}};
  struct Row {
    const char* name;
    Answer answer;
    bool closes;
    bool exports;
  } const answers[] = {{"export", Answer::kExport, true, true},
                       {"export cancelled", Answer::kExportCancelled, false, false},
                       {"export fails", Answer::kExportFails, false, false},
                       {"discard", Answer::kDiscard, true, false},
                       {"keep open", Answer::kKeepOpen, false, false}};
  for (const auto& [state_name, state] : quiet) {
    // Whatever the box would answer, it is not shown.
    for (const Row& row : answers) {
      QTest::addRow("%s, %s", state_name, row.name)
          << state << row.answer << false << true << false;
    }
  }
  for (const auto& [state_name, state] : asking) {
    for (const Row& row : answers) {
      QTest::addRow("%s, %s", state_name, row.name)
          << state << row.answer << true << row.closes << row.exports;
    }
  }
}

void CloseTest::closingAsksOnlyWhenTheTextWasNotExported() {
  QFETCH(State, state);
  QFETCH(Answer, answer);
  QFETCH(bool, asked);
  QFETCH(bool, closes);
  QFETCH(bool, exports);
  TempDir dir;
  const std::filesystem::path part = dir.path() / "part.nc";
  const std::filesystem::path earlier = dir.path() / "earlier.nc";
  const std::filesystem::path target = dir.path() / "target.nc";
  WriteFile(part.string(), kPart);
  Window w;
  TMemo* memo = w.form->Memo1;

  switch (state) {
    case State::kUntouched:
      break;
    case State::kEmptied:
      Key(memo, Qt::Key_A, Qt::ControlModifier);
      Key(memo, Qt::Key_Delete);
      QVERIFY(w.Bytes().empty());
      break;
    case State::kTyped:
      Type(memo, QStringLiteral("G1"));
      break;
    case State::kOpened:
    case State::kEdited:
    case State::kProcessed:
    case State::kExported:
    case State::kEditedThenUndone:
      w.form->OpenFileByName(Q(part));
      QCOMPARE(w.Bytes(), std::string(kPart));
      break;
  }
  if (state == State::kEdited || state == State::kEditedThenUndone) {
    Type(memo, QStringLiteral("G1 "));
    Key(memo, Qt::Key_Return);
    QVERIFY(w.Bytes() != kPart);
  }
  if (state == State::kEditedThenUndone) {
    while (memo->CanUndo() && w.Bytes() != kPart) Key(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.Bytes(), std::string(kPart));
  }
  if (state == State::kProcessed || state == State::kExported) w.form->Button2Click();
  if (state == State::kExported) {
    w.fake.Confirm(Q(earlier));
    w.form->Button3Click();
    QVERIFY(std::filesystem::exists(earlier));
  }
  const std::string text = w.Bytes();
  const std::size_t dialogs = w.fake.requests.size();

  switch (answer) {
    case Answer::kExport:
      w.fake.choices.push_back(0);
      w.fake.Confirm(Q(target));
      break;
    case Answer::kExportCancelled:
      w.fake.choices.push_back(0);
      w.fake.Cancel();
      break;
    case Answer::kExportFails:
      w.fake.choices.push_back(0);
      w.fake.Confirm(Q(dir.path() / "no folder" / "target.nc"));
      break;
    case Answer::kDiscard:
      w.fake.choices.push_back(1);
      break;
    case Answer::kKeepOpen:
      break;  // no answer scripted: the box's cancel, as Esc gives
  }
  const std::size_t boxes = w.fake.boxes.size();
  const bool closed = w.form->close();

  QCOMPARE(w.fake.questions.size(), asked ? 1u : 0u);
  if (asked) {
    const Question& question = w.fake.questions.front();
    QCOMPARE(question.text, QStringLiteral("文本已修改，尚未导出。"));
    QCOMPARE(question.choices.size(), 3);
    QCOMPARE(question.cancel, 2);
    QVERIFY(question.choices[0].startsWith(QStringLiteral("导出")));
    QVERIFY(question.choices[1].startsWith(QStringLiteral("不导出")));
    QCOMPARE(question.choices[2], QStringLiteral("取消"));
  }
  QCOMPARE(closed, closes);
  QCOMPARE(w.form->isVisible(), !closes);
  // Export runs as its button does: through the save dialog, to the file
  // chosen, with its notice; nothing else is asked for.
  const bool export_chosen =
      asked && (answer == Answer::kExport || answer == Answer::kExportCancelled ||
                answer == Answer::kExportFails);
  QCOMPARE(w.fake.requests.size(), dialogs + (export_chosen ? 1u : 0u));
  QCOMPARE(std::filesystem::exists(target), exports);
  if (exports) {
    QCOMPARE(ReadFile(target.string()), text);
    QCOMPARE(w.fake.boxes.back().text, kvt7::ui::testing::kExported);
  } else if (asked && answer == Answer::kExportFails) {
    // The failure is told; the text stays as it was.
    QCOMPARE(w.fake.boxes.size(), boxes + 1);
    QCOMPARE(w.fake.boxes.back().flags & kMbIconError, kMbIconError);
  } else {
    QCOMPARE(w.fake.boxes.size(), boxes);
  }
  QCOMPARE(w.Bytes(), text);
  if (!closes) {
    // Asked again, the window closes on 不导出.
    w.fake.choices.push_back(1);
    QVERIFY(w.form->close());
    QCOMPARE(w.fake.questions.size(), 2u);
  }
}

namespace {

// A program long enough for many slices of small work, and an export target
// with bytes of its own.
struct LongWorkFiles {
  explicit LongWorkFiles(const TempDir& dir)
      : part(dir.path() / "part.nc"), target(dir.path() / "target.nc") {
    std::string program;
    for (int i = 0; i < 20000; ++i) program += "N" + std::to_string(i) + " G1 X1.5 Y2\r\n";
    WriteFile(part.string(), program);
    WriteFile(target.string(), "the target's own bytes\r\n");
  }
  std::filesystem::path part;
  std::filesystem::path target;
};

}  // namespace

void CloseTest::closingDuringLongWorkStopsItThenCloses_data() {
  QTest::addColumn<bool>("edited");   // typed into before the work
  QTest::addColumn<bool>("process");  // the work: Process, or else Export
  QTest::addRow("opened, process") << false << true;
  QTest::addRow("opened, export") << false << false;
  QTest::addRow("edited, process") << true << true;
  QTest::addRow("edited, export") << true << false;
}

void CloseTest::closingDuringLongWorkStopsItThenCloses() {
  QFETCH(bool, edited);
  QFETCH(bool, process);
  TempDir dir;
  const LongWorkFiles files(dir);
  const std::filesystem::path& part = files.part;
  const std::filesystem::path& target = files.target;
  Window w;
  TMemo* memo = w.form->Memo1;
  w.form->OpenFileByName(Q(part));
  if (edited) Type(memo, QStringLiteral("G1 "));
  const std::string before = w.Bytes();

  // Slices small enough for many; the window is closed in the third.
  memo->Model().SetWorkLimits({4096, 0});
  int slices = 0;
  bool busy_at_close = false;
  bool closed_at_once = true;
  QMetaObject::Connection each =
      QObject::connect(&memo->Model(), &MemoModel::SliceDone, memo, [&](double) {
        if (++slices != 3) return;
        busy_at_close = memo->Model().Busy();
        closed_at_once = w.form->close();
      });
  // 取消 when asked: the window stays with its text.
  if (process) {
    w.form->Button2Click();
  } else {
    w.fake.Confirm(Q(target));
    w.form->Button3Click();
  }
  QObject::disconnect(each);
  QVERIFY(busy_at_close);
  QVERIFY(!closed_at_once);
  // The work stopped and left everything as it was.
  QVERIFY(slices < 10);
  QCOMPARE(w.Bytes(), before);
  QCOMPARE(ReadFile(target.string()), std::string("the target's own bytes\r\n"));
  QVERIFY(w.fake.boxes.empty());
  // The close comes once the work has ended: at once when nothing is lost,
  // else after the question, here cancelled.
  if (edited) {
    QTRY_COMPARE(w.fake.questions.size(), 1u);
    QVERIFY(w.form->isVisible());
    QTest::qWait(50);
    QCOMPARE(w.fake.questions.size(), 1u);
  } else {
    QTRY_VERIFY(!w.form->isVisible());
    QVERIFY(w.fake.questions.empty());
  }
}

void CloseTest::closingWhileAnExportIsPutInPlaceClosesAfterItsNotice() {
  TempDir dir;
  const LongWorkFiles files(dir);
  const std::filesystem::path& part = files.part;
  const std::filesystem::path& target = files.target;
  Window w;
  TMemo* memo = w.form->Memo1;
  w.form->OpenFileByName(Q(part));
  Type(memo, QStringLiteral("G1 "));
  memo->Model().SetWorkLimits({4096, 0});
  // Closed once the written file is being put in the target's place: the
  // export goes on to its end.
  bool closed_at_once = true;
  bool asked_to_close = false;
  QMetaObject::Connection each =
      QObject::connect(&memo->Model(), &MemoModel::SliceDone, memo, [&](double) {
        if (asked_to_close || !memo->Model().LongWorkCommitted()) return;
        asked_to_close = true;
        closed_at_once = w.form->close();
      });
  // Its notice stands for a modal box that is still open when the export
  // has ended.
  QDialog* notice = nullptr;
  w.fake.on_box = [&](const FakeServices::Box&) {
    notice = new QDialog;
    notice->setWindowModality(Qt::ApplicationModal);
    notice->show();
  };
  w.fake.Confirm(Q(target));
  w.form->Button3Click();
  QObject::disconnect(each);
  QVERIFY(asked_to_close);
  QVERIFY(!closed_at_once);
  QCOMPARE(ReadFile(target.string()), w.Bytes());
  QCOMPARE(w.fake.boxes.size(), 1u);
  QCOMPARE(w.fake.boxes[0].text, kvt7::ui::testing::kExported);
  QVERIFY(notice != nullptr);
  // The window waits for the notice, then closes without asking.
  QTest::qWait(100);
  QVERIFY(w.form->isVisible());
  delete notice;
  QTRY_VERIFY(!w.form->isVisible());
  QVERIFY(w.fake.questions.empty());
}

QTEST_MAIN(CloseTest)
#include "close_test.moc"

// The text box's model on its own, no widget: every change told once on
// Changed() in the order it happened, the three jobs run and stopped, the
// busy state refusing what would change the text, the stop watcher.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "core/convert/single_step.h"
#include "core/document/text_search.h"
#include "core/document/working_text.h"
#include "core/files/errors.h"
#include "testing/test_support.h"
#include "ui/textview/model/memo_model.h"

using namespace kvt7;
using namespace kvt7::ui;
using kvt7::testing::ReadFile;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;
using Kind = TextChange::Kind;

namespace {

// Slices of 1024 bytes (a text of some ten kilobytes takes dozens), the
// progress shown from the first.
constexpr MemoModel::WorkLimits kSmallSlices{1024, 0};

// `lines` lines of a part program with mixed breaks and a GBK comment.
std::string Program(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "N" + std::to_string(i * 10) + " G01 X" + std::to_string(i % 97) + " (\xB5\xB6)";
    text += i % 7 == 3 ? "\n" : "\r\n";
  }
  return text;
}

// The changes a model tells, by kind, in order.
class Changes {
 public:
  // The slot holds a pointer to this recorder while the model is only the context object, so the
  // connection would outlive a recorder that dies before its model. The destructor therefore
  // disconnects. Copying is deleted because a copy would share the connection, and the first of
  // the two to die would cut it.
  explicit Changes(MemoModel& model)
      : connection_(
            QObject::connect(&model, &MemoModel::Changed, &model,
                             [this](const TextChange& change) { seen.push_back(change); })) {}
  ~Changes() { QObject::disconnect(connection_); }
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;
  std::vector<Kind> Kinds() const {
    std::vector<Kind> kinds;
    for (const TextChange& change : seen) kinds.push_back(change.kind);
    return kinds;
  }
  // The kinds with the growths of a load folded into one.
  std::vector<Kind> Folded() const {
    std::vector<Kind> kinds;
    for (const TextChange& change : seen) {
      // Only neighbouring growths are folded: kLoadStarted, kGrown, kGrown, kLoadEnded gives three
      // kinds, while a growth that follows another kind is kept and so shows up as out of place.
      if (change.kind == Kind::kGrown && !kinds.empty() && kinds.back() == Kind::kGrown) continue;
      kinds.push_back(change.kind);
    }
    return kinds;
  }
  std::vector<TextChange> seen;

 private:
  QMetaObject::Connection connection_;
};

// A view of the work without widgets: `window` is the window, every object
// lies in it.
class FakeView final : public MemoModel::WorkView {
 public:
  // The fraction is dropped; the tests look at how often progress was shown and under which text.
  void ShowProgress(const QString& text, double) override { shown.push_back(text); }
  void HideProgress() override { ++hidden; }
  QObject* StopWindow() const override { return window; }
  QObject* WindowOf(QObject*) const override { return window; }

  // Null until a test sets it, so by default the view offers no window to listen to for a stop.
  // The view does not own it.
  QObject* window = nullptr;
  std::vector<QString> shown;
  int hidden = 0;
};

// sendEvent delivers the key before it returns, so a stop it causes is already asked for when the
// calling slice goes on. It does not take the event over, which is why one on the stack will do.
void PressEsc(QObject* to) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(to, &press);
}

}  // namespace

// Tests of a text model that runs its jobs in slices. Each test builds its own model, so no state
// passes from one to the next, and slots ending in _data supply the rows for the slot of the same
// name. What happens during a job is tried from inside it, either in a SliceDone handler or in the
// work function itself. Recorders of Changed() are attached after the starting text is set, so
// that only the operation under test is counted.
class MemoModelTest : public QObject {
  Q_OBJECT
 private slots:
  void everyChangeIsToldOnceInOrder_data();
  void everyChangeIsToldOnceInOrder();
  void editsAreToldWithWhereTheCaretGoes();
  void openGrowsTheTextAndEndsOnce();
  void openOfAMissingFileTellsNothing();
  void processConvertsAsTheConverterDoes();
  void exportWritesTheBytesAndAStopLeavesTheTarget();
  void busyRefusesWhatWouldChangeTheText_data();
  void busyRefusesWhatWouldChangeTheText();
  void stoppedJobsLeaveTheTextAndItsHistory_data();
  void stoppedJobsLeaveTheTextAndItsHistory();
  void committedWorkTakesNoStop();
  void progressGoesToTheViewAndIsHiddenAfter();
};

// What each operation tells, from a model that holds "G00\r\nG01\r\n" with
// one edit in its history.
void MemoModelTest::everyChangeIsToldOnceInOrder_data() {
  // The number picks both the extra setup before the recorder is attached and the case that is
  // run, so a new row needs its number in the test's switch as well.
  QTest::addColumn<int>("operation");
  QTest::addColumn<std::vector<Kind>>("told");
  QTest::newRow("edit") << 0 << std::vector<Kind>{Kind::kEdit};
  QTest::newRow("undo") << 1 << std::vector<Kind>{Kind::kEdit};
  QTest::newRow("undo, redo") << 2 << std::vector<Kind>{Kind::kEdit, Kind::kEdit};
  QTest::newRow("replace") << 3 << std::vector<Kind>{Kind::kReplacing, Kind::kReplaced};
  QTest::newRow("replace by the same text") << 4 << std::vector<Kind>{};
  QTest::newRow("replace matches") << 5 << std::vector<Kind>{Kind::kReplaced};
  QTest::newRow("code page") << 6 << std::vector<Kind>{Kind::kCodePage};
  QTest::newRow("same code page") << 7 << std::vector<Kind>{};
  QTest::newRow("read in UTF-8, other breaks")
      << 8 << std::vector<Kind>{Kind::kReplacing, Kind::kCodePage, Kind::kReplaced};
  // Shares its case with operation 8 and differs only in the setup: the plain ASCII text reads the
  // same in both code pages, so no kReplaced follows the change of page.
  QTest::newRow("read in UTF-8, the same bytes")
      << 11 << std::vector<Kind>{Kind::kReplacing, Kind::kCodePage};
  QTest::newRow("undo of a replacement") << 9 << std::vector<Kind>{Kind::kReplaced};
  QTest::newRow("nothing to undo") << 10 << std::vector<Kind>{};
}

void MemoModelTest::everyChangeIsToldOnceInOrder() {
  QFETCH(int, operation);
  QFETCH(std::vector<Kind>, told);
  MemoModel model;
  model.SetText(std::string_view("G00\r\nG01\r\n"));
  // The text is now "G00X1\r\nG01\r\n". Operation 4 sets exactly this text again, and the matches
  // of operation 5 are given against it.
  model.Edit(3, 3, "X1", TextDocument::EditKind::kSeparate);
  if (operation == 8) {
    // A GBK lead byte takes the LF; in UTF-8 it is a break of its own.
    model.SetText(std::string_view("A\xB1\nB\n"));
  } else if (operation == 9) {
    // The replacement is itself a step in the history, so the undo in case 9 brings back the whole
    // earlier text and is told as kReplaced, not as kEdit.
    model.SetText(std::string_view("M30\r\n"));
  } else if (operation == 10) {
    model.ClearHistory();
  }
  Changes changes(model);
  switch (operation) {
    case 0:
      QCOMPARE(model.Edit(0, 0, "%", TextDocument::EditKind::kTyping), MemoModel::Edited::kDone);
      break;
    case 1:
      QVERIFY(model.Undo());
      break;
    case 2:
      QVERIFY(model.Undo());
      QVERIFY(model.Redo());
      break;
    case 3:
      QVERIFY(model.SetText(std::string_view("M30\r\n")));
      break;
    case 4:
      QVERIFY(!model.SetText(std::string_view("G00X1\r\nG01\r\n")));
      break;
    case 5: {
      // The result lists what was replaced and the string is the complete new text. The two have
      // to agree: "G00" at byte 0 becomes "G02" and everything after it stays as it was.
      ReplaceAllResult result;
      result.Add(0, "G00", "G02");
      model.ReplaceMatches(std::move(result), std::string("G02X1\r\nG01\r\n"));
      break;
    }
    case 6:
      model.SetCodePage(CodePage::kUtf8);
      break;
    case 7:
      // The page a new model starts with, so there is nothing to tell.
      model.SetCodePage(CodePage::kGbk936);
      break;
    case 8:
    case 11:
      QCOMPARE(model.SwitchCodePage(CodePage::kUtf8), MemoModel::Switch::kSwitched);
      break;
    case 9:
      QVERIFY(model.Undo());
      break;
    case 10:
      QVERIFY(!model.Undo());
      break;
  }
  QCOMPARE(changes.Kinds(), told);
}

void MemoModelTest::editsAreToldWithWhereTheCaretGoes() {
  MemoModel model;
  model.SetText(std::string_view("G00\r\nG01\r\n"));
  Changes changes(model);
  // The ends are given backwards. Bytes 5 to 7 are "G01", so the edit removes 3 bytes at 5,
  // inserts 1 and leaves the caret at 5 + 1 = 6. The undo swaps the counts and puts the caret
  // after the restored text, at 5 + 3 = 8.
  model.Edit(8, 5, "X", TextDocument::EditKind::kSeparate);  // [5, 8) by "X"
  QVERIFY(model.Undo());
  QCOMPARE(std::string(model.Text()), std::string("G00\r\nG01\r\n"));
  QCOMPARE(changes.seen.size(), std::size_t{2});
  const TextChange& edit = changes.seen[0];
  QCOMPARE(edit.at, std::size_t{5});
  QCOMPARE(edit.removed, std::size_t{3});
  QCOMPARE(edit.inserted, std::size_t{1});
  QCOMPARE(edit.caret, std::size_t{6});
  const TextChange& undo = changes.seen[1];
  QCOMPARE(undo.at, std::size_t{5});
  QCOMPARE(undo.removed, std::size_t{1});
  QCOMPARE(undo.inserted, std::size_t{3});
  QCOMPARE(undo.caret, std::size_t{8});
}

void MemoModelTest::openGrowsTheTextAndEndsOnce() {
  TempDir dir;
  const std::string file = (dir.path() / "in.nc").string();
  const std::string bytes = Program(2000);
  WriteFile(file, bytes);
  WorkingText expected;
  // The expected text goes through WorkingText and is not compared with the raw bytes, so whatever
  // it does with the lone LFs applies to both sides.
  expected.ReplaceText(std::string_view(bytes));
  for (const bool again : {false, true}) {
    MemoModel model(MemoModel::kCapacity, kSmallSlices);
    // In the second round the model already holds this file, and the recorder is attached only
    // afterwards, so what is recorded is the reload alone.
    if (again) QVERIFY(model.Open(file));
    Changes changes(model);
    std::size_t grown_to = 0;
    bool growing = true;
    // Since grown_to starts at 0, the first growth has to be told at byte 0, even when the model
    // held a text before. The size is read inside the handler, so the store must already contain
    // the growth when it is told. One gap or overlap leaves `growing` false for good.
    QObject::connect(&model, &MemoModel::Changed, &model, [&](const TextChange& change) {
      if (change.kind != Kind::kGrown) return;
      // Each growth starts where the text ended before it.
      growing = growing && change.at == grown_to && change.longest.has_value();
      grown_to = model.store().size();
    });
    QVERIFY(model.Open(file));
    QVERIFY(growing);
    QCOMPARE(std::string(model.Text()), std::string(expected.Text()));
    // The file read again ends as the same text, once.
    const std::vector<Kind> told{Kind::kReplacing, Kind::kLoadStarted, Kind::kGrown,
                                 Kind::kLoadEnded};
    QCOMPARE(changes.Folded(), told);
    QVERIFY(model.CanUndo());
  }
}

void MemoModelTest::openOfAMissingFileTellsNothing() {
  TempDir dir;
  MemoModel model;
  model.SetText(std::string_view("G00\r\n"));
  Changes changes(model);
  // The failure has to come before anything is told, or listeners would be left waiting for the
  // end of a load that never began.
  QVERIFY_THROWS_EXCEPTION(EFOpenError, model.Open((dir.path() / "none.nc").string()));
  QVERIFY(changes.seen.empty());
  QCOMPARE(std::string(model.Text()), std::string("G00\r\n"));
}

void MemoModelTest::processConvertsAsTheConverterDoes() {
  MemoModel model(MemoModel::kCapacity, kSmallSlices);
  model.SetText(std::string_view(Program(500)));
  // An edit in the middle leaves the gap there: the job moves it first.
  model.Edit(2000, 2000, "X", TextDocument::EditKind::kSeparate);
  TStepSettings settings;
  settings.PortIndex = 2;
  settings.StartLineText = "3";
  settings.DwellText = "250";
  // Worked out before the job runs, because Process replaces the lines it is made from.
  const std::string expected = ConvertToSingleStep(model.Lines(), settings);
  const std::string before(model.Text());
  Changes changes(model);
  int slices = 0;
  QObject::connect(&model, &MemoModel::SliceDone, &model, [&] { ++slices; });
  QVERIFY(model.Process(settings));
  // Guards the test itself: with a single slice, the job would never be shown to carry its state
  // from one slice to the next.
  QVERIFY(slices > 1);
  QCOMPARE(std::string(model.Text()), expected);
  QCOMPARE(changes.Kinds(), (std::vector<Kind>{Kind::kReplacing, Kind::kReplaced}));
  QVERIFY(changes.seen.back().longest.has_value());
  // One undo takes back the whole conversion, down to the "X" inserted before it.
  QVERIFY(model.Undo());
  QCOMPARE(std::string(model.Text()), before);
}

void MemoModelTest::exportWritesTheBytesAndAStopLeavesTheTarget() {
  TempDir dir;
  const std::string target = (dir.path() / "out.ptp").string();
  MemoModel model(MemoModel::kCapacity, kSmallSlices);
  model.SetText(std::string_view(Program(1000)));
  model.Edit(100, 100, "X", TextDocument::EditKind::kSeparate);  // bytes on both sides of the gap
  WriteFile(target, "the target's own bytes\r\n");
  int slices = 0;
  const QMetaObject::Connection stopping =
      QObject::connect(&model, &MemoModel::SliceDone, &model, [&] {
        // Stops the export in its third slice; the text of about 20 kilobytes needs many more, so
        // the job is cut off midway.
        if (++slices == 3) model.Stop();
      });
  QVERIFY(!model.Export(target));
  // QTRY_COMPARE keeps the event loop running while it waits for the contents to match.
  QTRY_COMPARE(ReadFile(target), std::string("the target's own bytes\r\n"));
  QObject::disconnect(stopping);
  Changes changes(model);
  QVERIFY(model.Export(target));
  QCOMPARE(ReadFile(target), std::string(model.Text()));
  QVERIFY(changes.seen.empty());
}

// What the model refuses while a job runs, tried from within the job.
// Every entry that changes the text or starts work: refused while a job
// runs, tried from within the job, and taken once it has ended.
enum class Entry : std::uint8_t {
  kEdit,
  kUndo,
  kRedo,
  kSetText,
  kReplaceMatches,
  kAnotherJob,
  kOpen,
  kProcess,
  kExport,
  kCodePage,
  kCommand,
};
// Lets Entry travel through the test table, which stores its cells as QVariant. It stands at
// global scope and ahead of the addColumn<Entry> that uses it.
Q_DECLARE_METATYPE(Entry)

void MemoModelTest::busyRefusesWhatWouldChangeTheText_data() {
  QTest::addColumn<Entry>("entry");
  QTest::newRow("edit") << Entry::kEdit;
  QTest::newRow("undo") << Entry::kUndo;
  QTest::newRow("redo") << Entry::kRedo;
  QTest::newRow("set the text") << Entry::kSetText;
  QTest::newRow("replace the matches") << Entry::kReplaceMatches;
  QTest::newRow("another job") << Entry::kAnotherJob;
  QTest::newRow("open") << Entry::kOpen;
  QTest::newRow("process") << Entry::kProcess;
  QTest::newRow("export") << Entry::kExport;
  QTest::newRow("read in another code page") << Entry::kCodePage;
  QTest::newRow("a command of several steps") << Entry::kCommand;
}

void MemoModelTest::busyRefusesWhatWouldChangeTheText() {
  QFETCH(Entry, entry);
  TempDir dir;
  const std::string file = (dir.path() / "in.nc").string();
  const std::string target = (dir.path() / "out.nc").string();
  WriteFile(file, "M30\r\n");
  MemoModel model;
  model.SetText(std::string_view("G00\r\nG01\r\n"));
  // The two insertions are separate steps, so the undo takes back only "(" and leaves
  // "%G00\r\nG01\r\n" with one step on either side.
  model.Edit(0, 0, "%", TextDocument::EditKind::kSeparate);
  model.Edit(0, 0, "(", TextDocument::EditKind::kSeparate);
  QVERIFY(model.Undo());  // a step to undo and one to redo
  // Whether the entry was taken: it changed the text or ran.
  const auto attempt = [&] {
    switch (entry) {
      case Entry::kEdit:
        return model.Edit(0, 0, "X", TextDocument::EditKind::kTyping) == MemoModel::Edited::kDone;
      case Entry::kUndo:
        return model.Undo();
      case Entry::kRedo:
        return model.Redo();
      case Entry::kSetText:
        return model.SetText(std::string_view("G02\r\n"));
      case Entry::kReplaceMatches: {
        std::string new_text;
        // Built from the store's present contents: the first byte, "%", is replaced by "#".
        ReplaceAllBuilder builder(model.store(), new_text);
        builder.Add(0, 1, "#");
        return model.ReplaceMatches(builder.Finish(), std::move(new_text));
      }
      case Entry::kAnotherJob:
        // Ends in its first slice, so when the model is idle this is a complete job that changes
        // nothing.
        return model.RunLongWork(QString(), [](std::size_t) { return std::nullopt; });
      case Entry::kOpen:
        return model.Open(file);
      case Entry::kProcess:
        return model.Process(TStepSettings());
      case Entry::kExport:
        // The file is read back as well, so an export that returned true but wrote something else
        // would not count as taken.
        return model.Export(target) && ReadFile(target) == std::string(model.Text());
      case Entry::kCodePage:
        return model.SwitchCodePage(CodePage::kUtf8) == MemoModel::Switch::kSwitched;
      case Entry::kCommand:
        return model.WhenIdle([&] { model.Edit(0, 0, "Y", TextDocument::EditKind::kSeparate); });
    }
    return false;
  };
  const std::string before(model.Text());
  std::vector<bool> busy;
  QObject::connect(&model, &MemoModel::BusyChanged, &model, [&](bool on) { busy.push_back(on); });
  bool refused = false;
  int slices = 0;
  const bool done =
      model.RunLongWork(QStringLiteral("正在处理"), [&](std::size_t) -> std::optional<double> {
        // The first slice makes the attempt and the second ends the job, which shows that the job
        // carries on after a refusal.
        if (++slices == 2) return std::nullopt;
        Changes changes(model);
        // The attempt has to come first, since the recorder can only be judged once it has been
        // made. The recorder lives for this slice only and so hears nothing of the later attempt.
        refused = !attempt() && changes.seen.empty();
        return 0.5;
      });
  QVERIFY(done);
  QVERIFY(refused);
  QCOMPARE(std::string(model.Text()), before);
  // A refused export must not even create its target.
  QVERIFY(!std::filesystem::exists(target));
  // Exactly one pair: a refused job inside the running one must not switch the busy state on or
  // off.
  QCOMPARE(busy, (std::vector<bool>{true, false}));
  QVERIFY(!model.Busy());
  // Afterwards the same is taken, and told.
  Changes changes(model);
  QVERIFY(attempt());
  // Another job and an export leave the text alone and tell nothing; the other entries must tell
  // at least one change.
  QCOMPARE(changes.seen.empty(), entry == Entry::kAnotherJob || entry == Entry::kExport);
}

void MemoModelTest::stoppedJobsLeaveTheTextAndItsHistory_data() {
  QTest::addColumn<int>("job");
  QTest::addColumn<int>("stop_at");
  // The stops fall in the first slice, the next one and well into the work. The 800 lines make
  // about 15 kilobytes, so at 1024 bytes a slice the fifth still comes before the end.
  for (const int stop_at : {1, 2, 5}) {
    const QByteArray at = QByteArray::number(stop_at);
    QTest::newRow("open, slice " + at) << 0 << stop_at;
    QTest::newRow("process, slice " + at) << 1 << stop_at;
    QTest::newRow("another code page, slice " + at) << 2 << stop_at;
  }
}

void MemoModelTest::stoppedJobsLeaveTheTextAndItsHistory() {
  QFETCH(int, job);
  QFETCH(int, stop_at);
  TempDir dir;
  const std::string file = (dir.path() / "in.nc").string();
  WriteFile(file, Program(3000));
  MemoModel model(MemoModel::kCapacity, kSmallSlices);
  model.SetText(std::string_view(Program(800)));
  const std::string unedited(model.Text());
  model.Edit(0, 0, "%", TextDocument::EditKind::kSeparate);
  const std::string before(model.Text());
  // Compared after the stop, so that a job which added a step or dropped one is noticed even
  // though the text is the same.
  const std::size_t history = model.HistoryBytes();
  Changes changes(model);
  int slices = 0;
  QObject::connect(&model, &MemoModel::SliceDone, &model, [&] {
    if (++slices == stop_at) model.Stop();
  });
  // Starts as true so that a job number without a case fails the check below.
  bool done = true;
  switch (job) {
    case 0:
      done = model.Open(file);
      break;
    case 1:
      done = model.Process(TStepSettings());
      break;
    case 2:
      done = model.SwitchCodePage(CodePage::kUtf8) == MemoModel::Switch::kSwitched;
      break;
  }
  QVERIFY(!done);
  QCOMPARE(std::string(model.Text()), before);
  QCOMPARE(model.HistoryBytes(), history);
  QCOMPARE(model.code_page(), CodePage::kGbk936);
  // An open tells of its text while it is still loading, so listeners must hear last that the load
  // was abandoned.
  if (job == 0) QCOMPARE(changes.Folded().back(), Kind::kLoadAbandoned);
  if (job != 0) QVERIFY(changes.Kinds().size() <= 1);  // at most kReplacing
  QVERIFY(model.Undo());
  QCOMPARE(std::string(model.Text()), unedited);
}

// Esc to the window in slice 3 of a work of 6 slices: taken before the work
// is committed, not after.
void MemoModelTest::committedWorkTakesNoStop() {
  QObject window;
  FakeView view;
  view.window = &window;
  MemoModel model;
  model.SetWorkView(&view);
  // Slices count from 1, so 0 never commits and the Esc in slice 3 ends the work there. With 2 the
  // commit comes a slice before the key; with 3 it comes in the same slice, just ahead of it,
  // which is the tightest order that must still refuse the stop.
  for (const int commit_at : {0, 2, 3}) {
    int slices = 0;
    const bool done = model.RunLongWork(
        QStringLiteral("正在导出"),
        [&](std::size_t) -> std::optional<double> {
          ++slices;
          if (slices == commit_at) model.CommitLongWork();
          if (slices == 3) PressEsc(&window);
          if (slices == 6) return std::nullopt;
          return slices / 6.0;
        },
        0);
    const bool committed = commit_at != 0;
    QCOMPARE(done, committed);
    QCOMPARE(slices, committed ? 6 : 3);
    // Both flags must be clear however the work ended, as the next round runs on the same model.
    QVERIFY(!model.Busy() && !model.LongWorkCommitted());
  }
}

void MemoModelTest::progressGoesToTheViewAndIsHiddenAfter() {
  // Declared before the model, which is given only a pointer to it, so the view is destroyed after
  // the model.
  FakeView view;
  MemoModel model(MemoModel::kCapacity, kSmallSlices);
  model.SetWorkView(&view);
  int slices = 0;
  QVERIFY(model.RunLongWork(QStringLiteral("正在处理"), [&](std::size_t) -> std::optional<double> {
    if (++slices == 4) return std::nullopt;
    // Gives 0.25, 0.5 and 0.75 before the fourth slice ends the work, hence three calls to show
    // progress and none for the end.
    return slices / 4.0;
  }));
  QCOMPARE(view.shown, std::vector<QString>(3, QStringLiteral("正在处理")));
  QCOMPARE(view.hidden, 1);
  // Without a view a job runs all the same.
  model.SetWorkView(nullptr);
  slices = 0;
  QVERIFY(model.RunLongWork(QString(), [&](std::size_t) -> std::optional<double> {
    if (++slices == 4) return std::nullopt;
    return 0.5;
  }));
  // Still 1 from the first job: a view that was taken away hears nothing more.
  QCOMPARE(view.hidden, 1);
}

// Creates the application object before the tests run; sending events and waiting in QTRY_COMPARE
// depend on it.
QTEST_MAIN(MemoModelTest)
#include "memo_model_test.moc"

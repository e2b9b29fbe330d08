// Open, Process and Export as the box's long work: stopped at any slice they
// leave the text, its history, the file and the target as they were; the
// text takes no edits while it is read or replaced, but scrolls; the
// progress comes and goes.
#include <QScrollBar>
#include <algorithm>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "core/document/working_text.h"
#include "testing/test_support.h"
#include "testing/window_fixture.h"

using namespace kvt7;
using namespace kvt7::ui;
using kvt7::testing::ReadFile;
using kvt7::testing::TempDir;
using kvt7::testing::WriteFile;
using kvt7::ui::testing::kExported;
using kvt7::ui::testing::kProcessed;
using kvt7::ui::testing::Window;

namespace {

// Slices of this many bytes: a text of some hundred kilobytes takes dozens.
constexpr std::size_t kBudget = 4096;

// Calls `each` with the fraction after every slice of the jobs of `memo`'s
// model while it lives.
class AfterEachSlice {
 public:
  AfterEachSlice(TMemo* memo, const std::function<void(double)>& each)
      : connection_(QObject::connect(&memo->Model(), &MemoModel::SliceDone, memo, each)) {}
  ~AfterEachSlice() { QObject::disconnect(connection_); }
  AfterEachSlice(const AfterEachSlice&) = delete;
  AfterEachSlice& operator=(const AfterEachSlice&) = delete;

 private:
  QMetaObject::Connection connection_;
};

// A part program of `lines` lines with CR LF, lone LF and lone CR breaks and
// GBK comments: a load has to normalise it. The line numbers start at
// `first_number`, so that two programs differ.
std::string Program(int lines, int first_number) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "N" + std::to_string(i * 10 + first_number) + " G01 X" + std::to_string(i % 97) +
            ".5 Y-2.25 (\xB5\xB6\xBE\xDF)";
    text += i % 7 == 3 ? "\n" : (i % 11 == 5 ? "\r" : "\r\n");
  }
  return text;
}

// The box's bytes after a load of `bytes`, as the working text makes them.
std::string Loaded(const std::string& bytes) {
  WorkingText text;
  text.ReplaceText(std::string_view(bytes));
  return std::string(text.Text());
}

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

enum class Command { kOpen, kProcess, kExport, kSwitch };
enum class StopBy { kEsc, kClick, kCall };

}  // namespace

Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(StopBy)

class LongWorkTest : public QObject {
  Q_OBJECT
 private slots:
  void stoppedCommandsLeaveEverythingAsItWas_data();
  void stoppedCommandsLeaveEverythingAsItWas();
  void loadRacesWithTypingAndScrolling();
  void failureInALaterSliceKeepsTheText();
  void progressIsShownForLongWorkOnlyAndHiddenAfter();
  void exportStoppedOnceItsFileIsBeingPutInPlaceEndsAsDone();
};

void LongWorkTest::stoppedCommandsLeaveEverythingAsItWas_data() {
  QTest::addColumn<Command>("command");
  QTest::addColumn<StopBy>("by");
  QTest::addColumn<int>("draw");  // which random slice to stop at; 0: the last
  const std::pair<const char*, Command> commands[] = {{"open", Command::kOpen},
                                                      {"process", Command::kProcess},
                                                      {"export", Command::kExport},
                                                      {"encoding", Command::kSwitch}};
  const std::pair<const char*, StopBy> ways[] = {
      {"Esc", StopBy::kEsc}, {"click", StopBy::kClick}, {"call", StopBy::kCall}};
  for (const auto& [command_name, command] : commands) {
    QTest::addRow("%s, call, last slice", command_name) << command << StopBy::kCall << 0;
    for (const auto& [way_name, by] : ways) {
      for (int draw = 1; draw <= 3; ++draw) {
        QTest::addRow("%s, %s, draw %d", command_name, way_name, draw) << command << by << draw;
      }
    }
  }
}

void LongWorkTest::stoppedCommandsLeaveEverythingAsItWas() {
  QFETCH(Command, command);
  QFETCH(StopBy, by);
  QFETCH(int, draw);
  TempDir dir;
  const std::filesystem::path first = dir.path() / "first.nc";
  const std::filesystem::path second = dir.path() / "second.nc";
  const std::filesystem::path target = dir.path() / "target.nc";
  WriteFile(first.string(), Program(3000, 1));
  WriteFile(second.string(), Program(5000, 2));
  WriteFile(target.string(), "the target's own bytes\r\n");

  // How many slices the command takes when it runs to its end.
  const auto run = [&](Window& w) {
    switch (command) {
      case Command::kOpen:
        w.fake.Confirm(Q(second));
        w.form->Button1Click();
        break;
      case Command::kProcess:
        w.form->Button2Click();
        break;
      case Command::kExport:
        w.fake.Confirm(Q(target));
        w.form->Button3Click();
        break;
      case Command::kSwitch:  // the context menu's 按 UTF-8 显示
        w.form->Memo1->SwitchCodePage(CodePage::kUtf8);
        break;
    }
  };
  const auto prepare = [&](Window& w) {
    w.form->Memo1->Model().SetWorkLimits({kBudget, 0});
    w.fake.Confirm(Q(first));
    w.form->Button1Click();
  };
  // How many slices the command takes when it runs to its end, and what it
  // makes: the box's bytes, or the target's.
  // An export's slices after its last write wait for the flush, as many as
  // it takes: the first of them, which starts the flush, is the last one a
  // stop is drawn for (a stop there is taken while the file is flushed).
  int slices = 0;
  int flushing = 0;
  std::string result;
  {
    Window w;
    prepare(w);
    const AfterEachSlice probe(w.form->Memo1, [&](double fraction) {
      ++slices;
      if (command == Command::kExport && fraction >= 0.8) ++flushing;
    });
    run(w);
    result = command == Command::kExport ? ReadFile(target.string()) : w.Bytes();
    WriteFile(target.string(), "the target's own bytes\r\n");
  }
  if (command == Command::kExport) {
    QVERIFY(flushing >= 2);  // the last write and the flush's start
    slices -= flushing - 2;
  }
  QVERIFY2(slices > 10, "the command should take many slices");

  Window w;
  prepare(w);
  TMemo* memo = w.form->Memo1;
  const std::string before = w.Bytes();
  const bool could_undo = memo->CanUndo();
  const CodePage code_page = memo->code_page();
  const std::size_t boxes = w.fake.boxes.size();
  const std::string target_before = ReadFile(target.string());
  const std::vector<std::string> files_before = FilesIn(dir.path());

  std::mt19937 random(static_cast<unsigned>(draw) * 7919u + static_cast<unsigned>(command));
  const int last = command == Command::kExport ? slices : slices - 1;
  // Draw 0: the last slice (an export then stops while its file is flushed).
  const int stop_at = draw == 0 ? last : std::uniform_int_distribution<int>(1, last)(random);
  int slice = 0;
  bool stopped = false;
  std::optional<AfterEachSlice> probe;
  probe.emplace(memo, [&](double) {
    if (++slice != stop_at) return;
    QVERIFY(!w.form->Button1->isEnabled() && !w.form->Button2->isEnabled() &&
            !w.form->Button3->isEnabled());
    stopped = true;
    switch (by) {
      case StopBy::kEsc:
        QTest::keyClick(w.form->windowHandle(), Qt::Key_Escape);
        break;
      case StopBy::kClick: {
        QVERIFY(memo->Bar()->ProgressShown());
        QToolButton* stop = nullptr;
        for (QToolButton* button : memo->Bar()->findChildren<QToolButton*>()) {
          if (button->text() == QStringLiteral("停止")) stop = button;
        }
        QVERIFY(stop != nullptr && stop->isVisible());
        QTest::mouseClick(stop, Qt::LeftButton);
        break;
      }
      case StopBy::kCall:
        memo->Model().Stop();
        break;
    }
  });
  run(w);
  QVERIFY(stopped);
  QCOMPARE(slice, stop_at);  // no slice after the stop

  QCOMPARE(w.Bytes(), before);
  QCOMPARE(memo->CanUndo(), could_undo);
  QCOMPARE(memo->code_page(), code_page);
  QCOMPARE(w.fake.boxes.size(), boxes);  // neither a notice nor an error
  QVERIFY(!memo->Bar()->ProgressShown());
  QVERIFY(w.form->Button1->isEnabled() && w.form->Button2->isEnabled() &&
          w.form->Button3->isEnabled());
  QCOMPARE(ReadFile(target.string()), target_before);
  QCOMPARE(ReadFile(first.string()), Program(3000, 1));
  // A temporary file goes once the system has written it.
  QTRY_COMPARE(FilesIn(dir.path()), files_before);
  // The undo history is the one from before: one undo gives the previous
  // text back (the design's text).
  memo->Undo();
  QVERIFY(w.Bytes() != before);

  // Run again to the end, the command does its work with its notice.
  memo->Redo();
  QCOMPARE(w.Bytes(), before);
  probe.reset();
  run(w);
  switch (command) {
    case Command::kOpen:
      QCOMPARE(w.Bytes(), result);
      QCOMPARE(w.Bytes(), Loaded(Program(5000, 2)));
      break;
    case Command::kProcess:
      QCOMPARE(w.fake.boxes.back().text, kProcessed);
      QCOMPARE(w.Bytes(), result);
      break;
    case Command::kExport:
      QCOMPARE(w.fake.boxes.back().text, kExported);
      QCOMPARE(ReadFile(target.string()), result);
      QCOMPARE(result, before);
      break;
    case Command::kSwitch:
      QCOMPARE(memo->code_page(), CodePage::kUtf8);
      QCOMPARE(w.Bytes(), result);
      break;
  }
}

void LongWorkTest::loadRacesWithTypingAndScrolling() {
  TempDir dir;
  const std::filesystem::path first = dir.path() / "first.nc";
  const std::filesystem::path second = dir.path() / "second.nc";
  WriteFile(first.string(), Program(20000, 3));
  WriteFile(second.string(), Program(20000, 4));
  Window w;
  TMemo* memo = w.form->Memo1;
  w.fake.Confirm(Q(first));
  w.form->Button1Click();
  const std::string old_text = w.Bytes();
  const std::string new_text = Loaded(Program(20000, 4));
  memo->Model().SetWorkLimits({kBudget, 0});
  memo->setFocus();
  int slice = 0;
  std::vector<int> scrolled;
  std::optional<AfterEachSlice> probe;
  probe.emplace(memo, [&](double) {
    ++slice;
    QVERIFY(memo->Model().Busy());
    // The box shows what is read so far.
    QVERIFY(new_text.starts_with(w.Bytes()));
    if (slice % 3 == 0) {
      // Typed keys and an undo are refused while the text is being read.
      const std::string shown = w.Bytes();
      QTest::keyClick(w.form->windowHandle(), Qt::Key_X);
      QTest::keyClick(w.form->windowHandle(), Qt::Key_Backspace);
      QTest::keyClick(w.form->windowHandle(), Qt::Key_Return);
      memo->Undo();
      QCOMPARE(w.Bytes(), shown);
    } else {
      // Scrolling what is read so far works and repaints.
      QTest::keyClick(w.form->windowHandle(), Qt::Key_PageDown);
      memo->viewport()->repaint();
      scrolled.push_back(memo->verticalScrollBar()->value());
    }
    QApplication::processEvents();
  });
  w.fake.Confirm(Q(second));
  w.form->Button1Click();
  QVERIFY(slice > 30);
  QVERIFY(scrolled.size() > 10);
  QVERIFY(scrolled.back() > scrolled.front());
  QCOMPARE(w.Bytes(), new_text);
  // Whole, the text takes keys again, where the caret was moved to while it
  // was read; undo goes back to the first file.
  probe.reset();
  const std::size_t caret = memo->CaretPosition();
  QVERIFY(caret > 0);
  QTest::keyClick(w.form->windowHandle(), Qt::Key_X);
  QCOMPARE(w.Bytes(), new_text.substr(0, caret) + "x" + new_text.substr(caret));
  memo->Undo();
  memo->Undo();
  QCOMPARE(w.Bytes(), old_text);
}

void LongWorkTest::failureInALaterSliceKeepsTheText() {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "zero_byte.nc";
  WriteFile(file.string(), Program(5000, 4) + std::string(1, '\0'));
  std::vector<QString> messages;
  for (const std::size_t budget : {std::size_t{1} << 30, kBudget}) {
    Window w;
    w.form->Memo1->Model().SetWorkLimits({budget, 0});
    const std::string before = w.Bytes();
    int slices = 0;
    const AfterEachSlice probe(w.form->Memo1, [&](double) { ++slices; });
    w.fake.Confirm(Q(file));
    w.form->Button1->click();
    QCOMPARE(w.Bytes(), before);
    QCOMPARE(w.fake.boxes.size(), std::size_t{1});
    messages.push_back(w.fake.boxes[0].text);
    QVERIFY(!w.form->Memo1->Bar()->ProgressShown());
    QVERIFY(w.form->Button1->isEnabled());
    if (budget == kBudget) QVERIFY(slices > 10);
  }
  // The error is the same however the file was read.
  QCOMPARE(messages[1], messages[0]);
}

void LongWorkTest::progressIsShownForLongWorkOnlyAndHiddenAfter() {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "in.nc";
  WriteFile(file.string(), Program(5000, 5));
  Window w;
  TMemo* memo = w.form->Memo1;
  memo->ShowFind();
  QCOMPARE(memo->Bar()->mode(), MemoBar::Mode::kFind);
  for (const int after_ms : {0, 60000}) {
    memo->Model().SetWorkLimits({kBudget, after_ms});
    std::vector<bool> shown;
    const AfterEachSlice probe(memo,
                               [&](double) { shown.push_back(memo->Bar()->ProgressShown()); });
    w.fake.Confirm(Q(file));
    w.form->Button1Click();
    QVERIFY(shown.size() > 10);
    // From the first slice on when it is due at once; never for work that
    // ends before it is due.
    QCOMPARE(std::count(shown.begin(), shown.end(), true),
             after_ms == 0 ? static_cast<std::ptrdiff_t>(shown.size()) : 0);
    QVERIFY(!memo->Bar()->ProgressShown());
    // What the bar showed comes back.
    QCOMPARE(memo->Bar()->mode(), MemoBar::Mode::kFind);
    QVERIFY(memo->Bar()->isVisible());
  }
}

void LongWorkTest::exportStoppedOnceItsFileIsBeingPutInPlaceEndsAsDone() {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "in.nc";
  const std::filesystem::path target = dir.path() / "out.ptp";
  WriteFile(file.string(), Program(3000, 1));
  WriteFile(target.string(), "the target's own bytes\r\n");
  Window w;
  TMemo* memo = w.form->Memo1;
  memo->Model().SetWorkLimits({kBudget, 0});
  w.fake.Confirm(Q(file));
  w.form->Button1Click();
  const std::vector<std::string> files_before = FilesIn(dir.path());
  // Esc once the flushed file is being put in the target's place, and again
  // in every slice after it: the export ends as if none had come.
  bool pressed = false;
  const AfterEachSlice probe(memo, [&](double) {
    if (!memo->Model().LongWorkCommitted()) return;
    pressed = true;
    QTest::keyClick(w.form->windowHandle(), Qt::Key_Escape);
  });
  w.fake.Confirm(Q(target));
  w.form->Button3Click();
  QVERIFY(pressed);
  QCOMPARE(w.fake.boxes.size(), std::size_t{1});
  QCOMPARE(w.fake.boxes[0].text, kExported);
  QCOMPARE(ReadFile(target.string()), w.Bytes());
  QTRY_COMPARE(FilesIn(dir.path()), files_before);
  QVERIFY(!memo->Model().Busy());
}

QTEST_MAIN(LongWorkTest)
#include "long_work_test.moc"

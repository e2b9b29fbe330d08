// Find run without a widget: a host over a bare text, the controller's
// next, previous, count and replace all driven for plain bytes and for an
// expression alike, over texts large enough that the count and the search
// run in many slices, with matches on the slices' edges and searches that
// go round the text's end onto the row they started in.
#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "core/document/text_search.h"
#include "core/document/text_store.h"
#include "ui/textview/codecs/gbk_codec.h"
#include "ui/textview/find/find_controller.h"

using namespace kvt7;
using namespace kvt7::ui;

namespace {

using Span = FindController::Span;

class Host final : public FindController::Host {
 public:
  explicit Host(std::string bytes) : text(std::move(bytes)) {}

  const TextStore& FindText() const override { return text; }
  const DisplayCodec& FindCodec() const override { return GbkCodec::Instance(); }
  CodePage FindCodePage() const override { return CodePage::kGbk936; }
  FindController::Query FindQuery() const override { return query; }
  QString FindReplacement() const override { return replacement; }
  Span FindSelection() const override { return selection; }
  void ShowMatch(Span match) override { selection = match; }
  void ShowFindStatus(const QString& shown) override { status = shown; }
  void ShowFindProgress(const QString&, double) override { ++progress; }
  void HideFindProgress() override {}
  void MarksChanged() override {}
  void ReplaceMatch(Span match, const std::string& bytes) override {
    text.Replace(match.first, match.second - match.first, bytes);
    selection = {match.first + bytes.size(), match.first + bytes.size()};
    controller->TextChanged();
  }
  bool ReplaceMatches(ReplaceAllResult&& matches, std::string&& new_text) override {
    record = std::move(matches);
    text = TextStore(std::move(new_text));
    controller->TextChanged();
    return true;
  }

  TextStore text;
  FindController::Query query;
  QString replacement;
  Span selection{0, 0};
  QString status;
  int progress = 0;
  ReplaceAllResult record;
  FindController* controller = nullptr;
};

// The starts of the matches of `word` one after the other, as the count
// takes them.
std::vector<std::size_t> Starts(const std::string& text, const std::string& word) {
  std::vector<std::size_t> out;
  for (std::size_t at = text.find(word); at != std::string::npos;
       at = text.find(word, at + word.size())) {
    out.push_back(at);
  }
  return out;
}

void Settle(const FindController& find) { QTRY_VERIFY_WITH_TIMEOUT(!find.Busy(), 20000); }

std::string Bytes(const TextStore& text) {
  std::string out;
  text.CopyTo(0, text.size(), out);
  return out;
}

// About 2.5 MB of rows, five times the rows an expression matches between
// two looks at the clock, with "Q7" on every 997th row.
std::string LargeText() {
  std::string text;
  for (int row = 0; text.size() < (std::size_t{5} << 19); ++row) {
    text += "N" + std::to_string(row) + " G1 X" + std::to_string(row % 89) + " Y2.5";
    if (row % 997 == 500) text += " Q7";
    text += "\r\n";
  }
  return text;
}

}  // namespace

class FindControllerTest : public QObject {
  Q_OBJECT
 private slots:
  void stepsThroughTheCountAndRound_data();
  void stepsThroughTheCountAndRound();
  void nextAndPreviousOnTheCaretsRow_data();
  void nextAndPreviousOnTheCaretsRow();
  void goesRoundOntoTheRowItStartedIn_data();
  void goesRoundOntoTheRowItStartedIn();
  void replaceAllKeepsOneRecord_data();
  void replaceAllKeepsOneRecord();
};

// Plain bytes and the same word as an expression: the same matches, found
// forwards and backwards, each with its place in the count.
void FindControllerTest::stepsThroughTheCountAndRound_data() {
  QTest::addColumn<bool>("regex");
  QTest::newRow("plain") << false;
  QTest::newRow("expression") << true;
}

void FindControllerTest::stepsThroughTheCountAndRound() {
  QFETCH(bool, regex);
  const std::string bytes = LargeText();
  const std::vector<std::size_t> starts = Starts(bytes, "Q7");
  QVERIFY(starts.size() > 10);
  Host host(bytes);
  FindController find(host);
  host.controller = &find;
  host.query = {QStringLiteral("Q7"), true, false, regex};
  find.QueryChanged();
  Settle(find);
  QCOMPARE(find.Matches(), starts.size());
  QCOMPARE(host.status, QStringLiteral("共 %1 个").arg(starts.size()));
  // From the middle of the text: the next match gets its place once the
  // count has come to it, then each next one at once.
  host.selection = {starts[5] + 1, starts[5] + 1};
  QVERIFY(find.Next());
  Settle(find);
  QCOMPARE(host.selection, Span(starts[6], starts[6] + 2));
  QCOMPARE(find.Place(), std::size_t{7});
  for (std::size_t i = 7; i < starts.size() + 2; ++i) {
    QVERIFY(find.Next());
    Settle(find);
    const std::size_t k = i % starts.size();
    QCOMPARE(host.selection, Span(starts[k], starts[k] + 2));
    QCOMPARE(find.Place(), k + 1);
    QCOMPARE(host.status, QStringLiteral("%1 / %2").arg(k + 1).arg(starts.size()));
  }
  // Back from the first round to the last.
  host.selection = {starts[0], starts[0] + 2};
  QVERIFY(find.Next());  // the second
  Settle(find);
  QVERIFY(find.Previous());
  Settle(find);
  QCOMPARE(host.selection, Span(starts[0], starts[0] + 2));
  QCOMPARE(find.Place(), std::size_t{1});
  QVERIFY(find.Previous());
  Settle(find);
  QCOMPARE(host.selection, Span(starts.back(), starts.back() + 2));
  QCOMPARE(find.Place(), starts.size());
}

// A row of three matches in the middle of a large text, the caret between
// them or on one's start: next is the first that starts at or after the
// caret, previous the last that starts before it, on that row.
void FindControllerTest::nextAndPreviousOnTheCaretsRow_data() {
  QTest::addColumn<bool>("regex");
  QTest::addColumn<int>("caret");  // in the row "Z5 Z5 (\xBB\xBB) Z5"
  QTest::addColumn<int>("next");
  QTest::addColumn<int>("previous");
  for (const bool regex : {false, true}) {
    const char* kind = regex ? "expression" : "plain";
    QTest::addRow("%s, at the row's start", kind) << regex << 0 << 0 << -1;
    QTest::addRow("%s, inside the first", kind) << regex << 1 << 3 << 0;
    QTest::addRow("%s, on the second", kind) << regex << 3 << 3 << 0;
    QTest::addRow("%s, after the Chinese", kind) << regex << 10 << 11 << 3;
    QTest::addRow("%s, at the row's end", kind) << regex << 13 << -2 << 11;
  }
}

void FindControllerTest::nextAndPreviousOnTheCaretsRow() {
  QFETCH(bool, regex);
  QFETCH(int, caret);
  QFETCH(int, next);
  QFETCH(int, previous);
  std::string bytes = LargeText();
  const std::size_t at = bytes.find("\r\n", bytes.size() / 2) + 2;
  bytes.insert(at, "Z5 Z5 (\xBB\xBB) Z5\r\nZ5\r\n");
  const std::size_t after = at + 15;  // the match on the row after
  Host host(bytes);
  FindController find(host);
  host.controller = &find;
  host.query = {QStringLiteral("Z5"), true, false, regex};
  find.QueryChanged();
  Settle(find);
  QCOMPARE(find.Matches(), std::size_t{4});
  // -1: round to the last match, the one on the row after; -2: that one.
  const auto expected = [&](int offset) {
    const std::size_t start = offset < 0 ? after : at + static_cast<std::size_t>(offset);
    return Span(start, start + 2);
  };
  const std::size_t from = at + static_cast<std::size_t>(caret);
  host.selection = {from, from};
  QVERIFY(find.Next());
  Settle(find);
  QCOMPARE(host.selection, expected(next));
  host.selection = {from, from};
  QVERIFY(find.Previous());
  Settle(find);
  QCOMPARE(host.selection, expected(previous));
}

// One match in the whole text, on the row the search starts in: found round
// the end of the text from either side of it, forwards and backwards; with
// none, the status says so and the selection stays.
void FindControllerTest::goesRoundOntoTheRowItStartedIn_data() {
  QTest::addColumn<bool>("regex");
  QTest::addColumn<bool>("backwards");
  QTest::newRow("plain, next") << false << false;
  QTest::newRow("plain, previous") << false << true;
  QTest::newRow("expression, next") << true << false;
  QTest::newRow("expression, previous") << true << true;
}

void FindControllerTest::goesRoundOntoTheRowItStartedIn() {
  QFETCH(bool, regex);
  QFETCH(bool, backwards);
  std::string bytes = LargeText();
  const std::size_t row_start = bytes.size() / 2 - bytes.size() / 2 % 7;
  const std::size_t at = bytes.find("\r\n", row_start) + 2;  // a row's start
  bytes.insert(at, "G0 Z8 (\xBB\xBB\xB5\xB6) G0 Z9\r\n");
  const std::size_t z8 = at + 3;
  Host host(bytes);
  FindController find(host);
  host.controller = &find;
  host.query = {QStringLiteral("Z8"), true, false, regex};
  find.QueryChanged();
  Settle(find);
  QCOMPARE(find.Matches(), std::size_t{1});
  // Next from after it on its row, previous from before it.
  const std::size_t from = backwards ? at + 1 : at + 12;
  host.selection = {from, from};
  QVERIFY(backwards ? find.Previous() : find.Next());
  Settle(find);
  QCOMPARE(host.selection, Span(z8, z8 + 2));
  QCOMPARE(find.Place(), std::size_t{1});
  QCOMPARE(host.status, QStringLiteral("1 / 1"));
  host.query.text = QStringLiteral("Z7");
  find.QueryChanged();
  host.selection = {from, from};
  QVERIFY(backwards ? find.Previous() : find.Next());
  Settle(find);
  QCOMPARE(host.selection, Span(from, from));
  QCOMPARE(host.status, QStringLiteral("未找到"));
}

// Replace all: the text and one record that undoes it, for plain bytes and
// for an expression whose replacement takes a group; its matches that repeat
// are held once.
void FindControllerTest::replaceAllKeepsOneRecord_data() {
  QTest::addColumn<bool>("regex");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("replacement");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("runs");
  const QString text = QStringLiteral("X1 X22 (X1) X1\r\nX3");
  QTest::newRow("plain") << false << QStringLiteral("X1") << QStringLiteral("X\\1")
                         << QStringLiteral("X\\1 X22 (X\\1) X\\1\r\nX3") << 1;
  QTest::newRow("expression, a group")
      << true << QStringLiteral("X(\\d+)") << QStringLiteral("Y$1.0")
      << QStringLiteral("Y1.0 Y22.0 (Y1.0) Y1.0\r\nY3.0") << 4;
  QTest::newRow("expression, fixed") << true << QStringLiteral("X\\d\\b") << QStringLiteral("Z")
                                     << QStringLiteral("Z X22 (Z) Z\r\nZ") << 1;
}

void FindControllerTest::replaceAllKeepsOneRecord() {
  QFETCH(bool, regex);
  QFETCH(QString, pattern);
  QFETCH(QString, replacement);
  QFETCH(QString, expected);
  QFETCH(int, runs);
  const std::string before = "X1 X22 (X1) X1\r\nX3";
  Host host(before);
  FindController find(host);
  host.controller = &find;
  host.query = {pattern, true, false, regex};
  host.replacement = replacement;
  find.ReplaceAll();
  QCOMPARE(QString::fromLatin1(Bytes(host.text)), expected);
  QCOMPARE(host.status, QStringLiteral("已替换 %1 处").arg(host.record.count()));
  QCOMPARE(static_cast<int>(host.record.replacements.runs()), runs);
  QCOMPARE(RevertedText(host.text, host.record), before);
}

QTEST_MAIN(FindControllerTest)
#include "find_controller_test.moc"

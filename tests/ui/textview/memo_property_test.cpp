// Random sequences of edits sent to the text box as real input arrives (keys
// and clicks through the window, input-method commits, whole-text
// replacements, undo and redo), next to a plain std::string model. After
// every step the box's bytes, its lines and an export equal the model's.
#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <random>

#include "core/text/line_breaks.h"
#include "testing/test_support.h"
#include "testing/memo_input.h"
#include "testing/memo_fixture.h"

using namespace kvt7;
using namespace kvt7::ui;
using namespace kvt7::ui::testing;
using kvt7::testing::Escaped;
using kvt7::testing::ReadFile;
using kvt7::testing::TempDir;

namespace {

// The model of the text: bytes, caret and anchor as offsets, and the texts
// before each undo step.
struct Model {
  std::string text;
  std::size_t caret = 0;
  std::vector<std::string> undo;
  std::vector<std::string> redo;

  // Rows: [start, end) split at CR LF pairs.
  std::vector<std::pair<std::size_t, std::size_t>> Rows() const {
    std::vector<std::pair<std::size_t, std::size_t>> rows;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == '\r' && text[i + 1] == '\n') {
        rows.push_back({start, i});
        start = i + 2;
        ++i;
      }
    }
    rows.push_back({start, text.size()});
    return rows;
  }

  // Every place the caret can stand: character starts of each row, as the
  // whole-text GBK codec splits the row, and each row's end.
  std::vector<std::size_t> Stops() const {
    std::vector<std::size_t> stops;
    const GbkCodec& codec = GbkCodec::Instance();
    for (const auto& [start, end] : Rows()) {
      std::size_t p = start;
      while (p < end) {
        stops.push_back(p);
        const auto c = static_cast<unsigned char>(text[p]);
        if (c >= 0x81 && c <= 0xFE && p + 1 < end &&
            codec.Decode(std::string_view(text).substr(p, 2)).size() == 1) {
          p += 2;
        } else {
          p += 1;  // one byte, or the first of two escapes
        }
      }
      stops.push_back(end);
    }
    return stops;
  }

  void Edit(std::size_t from, std::size_t to, const std::string& bytes) {
    undo.push_back(text);
    redo.clear();
    text.replace(from, to - from, bytes);
    caret = from + bytes.size();
  }
};

// Text to type: ASCII, Chinese, characters GBK lacks.
const QString kPieces[] = {QStringLiteral("G0"), QStringLiteral(" X1.5"), QStringLiteral("刀具"),
                           QStringLiteral("€"),  QStringLiteral("注释;"), QStringLiteral("Y-2")};
// Bytes for whole-text replacements: every break form, invalid GBK, a lead
// byte before a break.
const char* const kTexts[] = {"G0\nM30", "(\xB5\xB6)\r\n\x80\xFF\r\x81\nB", "", "\r\n\r\n",
                              "N1 G1\rN2\r\nN3 \xD7\xA2\n"};

}  // namespace

class MemoPropertyTest : public QObject {
  Q_OBJECT
 private slots:
  void randomEditsMatchTheModel();
};

void MemoPropertyTest::randomEditsMatchTheModel() {
  TempDir dir;
  BareMemo w;
  TMemo* memo = w.memo;
  Model model;
  memo->Lines().SetText(std::string_view());
  memo->ClearUndoHistory();
  memo->setFocus(Qt::MouseFocusReason);
  std::mt19937 random(20261215);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };

  for (int step = 0; step < 4000; ++step) {
    // Too much text for the box's page: start again from a short one.
    if (model.text.size() > 300 || model.Rows().size() > 20) {
      memo->Lines().SetText(std::string_view("G0\r\nM30"));
      model.undo.push_back(model.text);
      model.redo.clear();
      model.text = "G0\r\nM30";
      model.caret = 0;
    }
    const std::vector<std::size_t> stops = model.Stops();
    const std::size_t at = stops[pick(stops.size())];
    const int action = static_cast<int>(pick(10));
    QString what;
    if (action <= 6) {
      // Every edit starts with a click, which also ends the undo group.
      ClickAt(memo, at);
      model.caret = at;
      QCOMPARE(memo->CaretPosition(), at);
    }
    const auto rows = model.Rows();
    auto row_of = [&](std::size_t offset) {
      std::size_t r = 0;
      while (r + 1 < rows.size() && rows[r + 1].first <= offset) ++r;
      return r;
    };
    switch (action) {
      case 0:
      case 1: {
        const QString text = kPieces[pick(std::size(kPieces))];
        what = QStringLiteral("type ") + text;
        Type(memo, text);
        model.Edit(at, at, GbkCodec::Instance().Encode(text));
        break;
      }
      case 2: {
        what = QStringLiteral("backspace");
        Key(memo, Qt::Key_Backspace);
        if (at > 0) {
          const std::size_t r = row_of(at);
          std::size_t from = at - 2;  // a line start: the break before it
          if (at > rows[r].first) {
            from = *(std::lower_bound(stops.begin(), stops.end(), at) - 1);
          }
          model.Edit(from, at, "");
        }
        break;
      }
      case 3: {
        what = QStringLiteral("delete");
        Key(memo, Qt::Key_Delete);
        if (at < model.text.size()) {
          const std::size_t r = row_of(at);
          const std::size_t to =
              at == rows[r].second ? at + 2 : *std::upper_bound(stops.begin(), stops.end(), at);
          model.Edit(at, to, "");
        }
        break;
      }
      case 4:
        what = QStringLiteral("enter");
        Key(memo, Qt::Key_Return);
        model.Edit(at, at, "\r\n");
        break;
      case 5: {
        // Shift+click selects, then typing replaces the selection.
        const std::size_t other = stops[pick(stops.size())];
        what = QStringLiteral("select and type");
        ClickAt(memo, other, Qt::ShiftModifier);
        Type(memo, QStringLiteral("刀"));
        const auto [from, to] = std::minmax(at, other);
        model.Edit(from, to, "\xB5\xB6");
        break;
      }
      case 6: {
        what = QStringLiteral("input method");
        QInputMethodEvent compose(QStringLiteral("zhu"), {});
        QApplication::sendEvent(QApplication::focusObject(), &compose);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("注"));
        QApplication::sendEvent(QApplication::focusObject(), &commit);
        model.Edit(at, at, "\xD7\xA2");
        break;
      }
      case 7: {
        const char* bytes = kTexts[pick(std::size(kTexts))];
        what = QStringLiteral("replace all");
        const std::string normal = NormalizeBreaks(bytes, CodePage::kGbk936);
        if (memo->Lines().SetText(std::string_view(bytes))) {
          model.undo.push_back(model.text);
          model.redo.clear();
          model.text = normal;
        }
        break;
      }
      case 8:
        what = QStringLiteral("undo");
        Key(memo, Qt::Key_Z, Qt::ControlModifier);
        if (!model.undo.empty()) {
          model.redo.push_back(model.text);
          model.text = model.undo.back();
          model.undo.pop_back();
        }
        break;
      default:
        what = QStringLiteral("redo");
        Key(memo, Qt::Key_Y, Qt::ControlModifier);
        if (!model.redo.empty()) {
          model.undo.push_back(model.text);
          model.text = model.redo.back();
          model.redo.pop_back();
        }
        break;
    }
    const QByteArray context = QStringLiteral("step %1 (%2)").arg(step).arg(what).toUtf8();
    QVERIFY2(w.Bytes() == model.text, (context + ": box " + Escaped(w.Bytes()).c_str() + " model " +
                                       Escaped(model.text).c_str())
                                          .constData());
    // The lines the conversion reads: the model's rows, less the empty one
    // after a final break.
    std::size_t lines = model.Rows().size();
    if (model.text.empty() || model.text.ends_with("\r\n")) --lines;
    QVERIFY2(memo->Lines().LineCount() == lines, context.constData());
    for (std::size_t i = 0; i < lines; ++i) {
      const auto [start, end] = model.Rows()[i];
      QVERIFY2(memo->Lines().Line(i) == std::string_view(model.text).substr(start, end - start),
               context.constData());
    }
    if (step % 50 == 0) {
      const std::string file = dir.File("export.nc");
      memo->Lines().SaveToFile(file);
      QVERIFY2(ReadFile(file) == model.text, context.constData());
    }
  }
}

QTEST_MAIN(MemoPropertyTest)
#include "memo_property_test.moc"

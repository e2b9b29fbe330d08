// The caret, anchor, kept x and composed text of the box: the rules the
// painter and the input rely on.
#include <QtTest>

#include "ui/textview/selection_state.h"

namespace kvt7::ui {

class SelectionStateTest : public QObject {
  Q_OBJECT

 private slots:
  // A move that extends keeps the anchor, the selection reads the same
  // either way round, and a plain move collapses it.
  void movesAndRange() {
    SelectionState s;
    s.MoveCaret(10, false);
    QCOMPARE(s.anchor(), std::size_t{10});
    QVERIFY(!s.HasSelection());
    s.MoveCaret(4, true);
    QCOMPARE(s.anchor(), std::size_t{10});
    QCOMPARE(s.caret(), std::size_t{4});
    QCOMPARE(s.Range(), (std::pair<std::size_t, std::size_t>{4, 10}));
    s.MoveCaret(12, false);
    QVERIFY(!s.HasSelection());
    QCOMPARE(s.anchor(), std::size_t{12});
  }

  // [from, to): the byte at `to` is not selected; nothing is when the
  // selection is empty.
  void selectedIsHalfOpen() {
    SelectionState s;
    s.Select(8, 3);
    QVERIFY(!s.Selected(2));
    QVERIFY(s.Selected(3));
    QVERIFY(s.Selected(7));
    QVERIFY(!s.Selected(8));
    s.CollapseTo(5);
    QVERIFY(!s.Selected(5));
  }

  // After the text shrank neither end stands past its end.
  void clampKeepsBothEndsInTheText() {
    SelectionState s;
    s.Select(20, 30);
    s.ClampTo(25);
    QCOMPARE(s.anchor(), std::size_t{20});
    QCOMPARE(s.caret(), std::size_t{25});
    s.ClampTo(0);
    QCOMPARE(s.Range(), (std::pair<std::size_t, std::size_t>{0, 0}));
  }

  // The x kept over vertical moves goes with any other move.
  void keptXGoesWithAMove() {
    SelectionState s;
    s.KeepX(42.5);
    QCOMPARE(s.wanted_x(), std::optional<double>(42.5));
    s.MoveCaret(3, true);
    QVERIFY(!s.wanted_x().has_value());
    s.KeepX(7);
    s.Select(1, 2);
    QVERIFY(!s.wanted_x().has_value());
  }

  // The composed text is held until taken, and taken only once.
  void preeditIsTakenOnce() {
    SelectionState s;
    QVERIFY(!s.Composing());
    s.SetPreedit(QStringLiteral("zhong"), 2);
    QVERIFY(s.Composing());
    QCOMPARE(s.preedit_cursor(), 2);
    QCOMPARE(s.TakePreedit(), QStringLiteral("zhong"));
    QVERIFY(!s.Composing());
    QCOMPARE(s.TakePreedit(), QString());
  }
};

}  // namespace kvt7::ui

QTEST_MAIN(kvt7::ui::SelectionStateTest)
#include "selection_state_test.moc"

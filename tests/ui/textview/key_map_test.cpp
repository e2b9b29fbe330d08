// The key table: each key a user presses names the command the box runs,
// and the keys the box takes before the window's shortcuts are the editing
// ones.
#include <QKeyEvent>
#include <QtTest>
#include <optional>

#include "ui/textview/key_map.h"

namespace kvt7::ui {

namespace {

// The event is returned as an unnamed temporary, so it is built directly in the caller's variable
// and no copy of a QKeyEvent is needed. With `text` left out the event carries an empty string, so
// a row of commandOfKey has to be recognised from key and modifiers alone.
QKeyEvent Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                const QString& text = QString()) {
  return QKeyEvent(QEvent::KeyPress, key, modifiers, text);
}

// Used for the failure message of commandOfKey. The switch has no default, so a compiler that
// checks enum switches can point out an Action added without a name here.
const char* ActionName(Action a) {
  switch (a) {
    case Action::kMove:
      return "move";
    case Action::kSelect:
      return "select";
    case Action::kDelete:
      return "delete";
    case Action::kBreak:
      return "break";
    case Action::kUndo:
      return "undo";
    case Action::kRedo:
      return "redo";
    case Action::kCut:
      return "cut";
    case Action::kCopy:
      return "copy";
    case Action::kPaste:
      return "paste";
    case Action::kSelectAll:
      return "select all";
    case Action::kFind:
      return "find";
    case Action::kReplace:
      return "replace";
    case Action::kFindNext:
      return "find next";
    case Action::kFindPrevious:
      return "find previous";
    case Action::kGoToLine:
      return "go to line";
  }
  // Reached when the value matches no case above, as a number cast to Action might.
  return "?";
}

}  // namespace

// QtTest finds the tests through the meta-object: each private slot runs as a test, and one whose
// name ends in _data fills the table for the slot of the same name without the suffix.
class KeyMapTest : public QObject {
  Q_OBJECT

 private slots:
  // commandOfKey runs once for each row. Its QFETCH calls look the columns up by these names and
  // types, so both must change together. Action and motion travel as int and are cast back there,
  // which spares registering the enums as metatypes.
  void commandOfKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("motion");
    // Plain ints, because a value streamed into a row must have exactly the type of its column;
    // combined with |, they stay int.
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    const int keypad = Qt::KeypadModifier;
    // Rows for commands without a direction leave `motion` out and so expect Motion::kNone.
    auto row = [](const char* name, int key, int modifiers, Action action,
                  Motion motion = Motion::kNone) {
      QTest::newRow(name) << key << modifiers << static_cast<int>(action)
                          << static_cast<int>(motion);
    };
    // In the arrow rows Shift turns kMove into kSelect and Ctrl widens the step from character to
    // word, each independently: Ctrl+Shift+Left gives kSelect with kPrevWord.
    row("Right", Qt::Key_Right, none, Action::kMove, Motion::kNextChar);
    row("Shift+Left", Qt::Key_Left, shift, Action::kSelect, Motion::kPrevChar);
    row("Ctrl+Right", Qt::Key_Right, ctrl, Action::kMove, Motion::kNextWord);
    row("Ctrl+Shift+Left", Qt::Key_Left, ctrl | shift, Action::kSelect, Motion::kPrevWord);
    row("Home", Qt::Key_Home, none, Action::kMove, Motion::kLineStart);
    row("Shift+End", Qt::Key_End, shift, Action::kSelect, Motion::kLineEnd);
    // With Home and End, Ctrl widens the reach from the line to the whole document.
    row("Ctrl+Home", Qt::Key_Home, ctrl, Action::kMove, Motion::kDocumentStart);
    row("Ctrl+Shift+End", Qt::Key_End, ctrl | shift, Action::kSelect, Motion::kDocumentEnd);
    row("Down", Qt::Key_Down, none, Action::kMove, Motion::kNextRow);
    row("Shift+Up", Qt::Key_Up, shift, Action::kSelect, Motion::kPrevRow);
    // Qt marks keys of the numeric pad with KeypadModifier. A lookup that compared the modifiers
    // unmasked would miss this row, though it means the same as plain Down.
    row("keypad Down", Qt::Key_Down, keypad, Action::kMove, Motion::kNextRow);
    row("PgDown", Qt::Key_PageDown, none, Action::kMove, Motion::kNextPage);
    row("Shift+PgUp", Qt::Key_PageUp, shift, Action::kSelect, Motion::kPrevPage);
    // A deletion names the motion whose stretch it removes, so Backspace and Delete share kDelete
    // and differ in direction. Shift changes nothing for Backspace.
    row("Backspace", Qt::Key_Backspace, none, Action::kDelete, Motion::kPrevChar);
    row("Shift+Backspace", Qt::Key_Backspace, shift, Action::kDelete, Motion::kPrevChar);
    row("Ctrl+Backspace", Qt::Key_Backspace, ctrl, Action::kDelete, Motion::kPrevWord);
    row("Delete", Qt::Key_Delete, none, Action::kDelete, Motion::kNextChar);
    row("Ctrl+Delete", Qt::Key_Delete, ctrl, Action::kDelete, Motion::kNextWord);
    row("Return", Qt::Key_Return, none, Action::kBreak);
    row("Shift+Return", Qt::Key_Return, shift, Action::kBreak);
    // Qt has separate codes for the two keys, Key_Enter on the keypad and Key_Return on the main
    // block, so each needs its own row.
    row("keypad Enter", Qt::Key_Enter, keypad, Action::kBreak);
    row("Ctrl+Z", Qt::Key_Z, ctrl, Action::kUndo);
    row("Ctrl+Shift+Z", Qt::Key_Z, ctrl | shift, Action::kRedo);
    row("Ctrl+Y", Qt::Key_Y, ctrl, Action::kRedo);
    row("Ctrl+X", Qt::Key_X, ctrl, Action::kCut);
    row("Ctrl+C", Qt::Key_C, ctrl, Action::kCopy);
    row("Ctrl+V", Qt::Key_V, ctrl, Action::kPaste);
    row("Shift+Insert", Qt::Key_Insert, shift, Action::kPaste);
    row("Ctrl+A", Qt::Key_A, ctrl, Action::kSelectAll);
    row("Ctrl+F", Qt::Key_F, ctrl, Action::kFind);
    row("Ctrl+H", Qt::Key_H, ctrl, Action::kReplace);
    row("Ctrl+G", Qt::Key_G, ctrl, Action::kGoToLine);
    row("F3", Qt::Key_F3, none, Action::kFindNext);
    row("Shift+F3", Qt::Key_F3, shift, Action::kFindPrevious);
  }

  void commandOfKey() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, action);
    QFETCH(int, motion);
    const QKeyEvent event = Press(key, Qt::KeyboardModifiers(modifiers));
    const std::optional<EditCommand> command = CommandFor(event);
    // A failed check leaves the slot at once, so `*command` below is reached only when there is a
    // value.
    QVERIFY2(command.has_value(), "no command");
    const EditCommand expected{static_cast<Action>(action), static_cast<Motion>(motion)};
    QVERIFY2(*command == expected,
             qPrintable(QStringLiteral("got %1 motion %2")
                            .arg(QLatin1StringView(ActionName(command->action)))
                            .arg(static_cast<int>(command->motion))));
  }

  // Typed text and keys the box leaves to others name no command.
  void noCommand_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    // The same key with Ctrl is select all; without it the key is text to insert.
    QTest::newRow("a") << int(Qt::Key_A) << int(Qt::NoModifier) << QStringLiteral("a");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << QStringLiteral("\t");
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << QString();
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << int(Qt::AltModifier) << QString();
    QTest::newRow("Ctrl+Shift+Y") << int(Qt::Key_Y) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << QString();
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << QString();
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << QString();
    QTest::newRow("Ctrl+F3") << int(Qt::Key_F3) << int(Qt::ControlModifier) << QString();
    // Shift is not ignored here: Ctrl+F names kFind, but with Shift added there is no command.
    QTest::newRow("Ctrl+Shift+F") << int(Qt::Key_F) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                  << QString();
  }

  void noCommand() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    const QKeyEvent event = Press(key, Qt::KeyboardModifiers(modifiers), text);
    QVERIFY(!CommandFor(event).has_value());
  }

  // The box takes its editing keys and typed text before a window shortcut
  // on the same key could; caret moves by character, row or page and the
  // window's own keys it leaves.
  void editingKeysComeFirst_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("editing");
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << QString() << true;
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << QString() << true;
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << QString() << true;
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << QString() << true;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << ctrl << QString() << true;
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << ctrl << QString() << true;
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << ctrl << QString() << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << QString() << true;
    // Being an editing key is not the same as naming a command: a plain letter has none yet
    // counts, while Right below has one and does not.
    QTest::newRow("typed x") << int(Qt::Key_X) << int(Qt::NoModifier) << QStringLiteral("x")
                             << true;
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << QString() << true;
    QTest::newRow("Ctrl+G") << int(Qt::Key_G) << ctrl << QString() << true;
    QTest::newRow("Shift+F3") << int(Qt::Key_F3) << int(Qt::ShiftModifier) << QString() << true;
    QTest::newRow("Right") << int(Qt::Key_Right) << int(Qt::NoModifier) << QString() << false;
    QTest::newRow("PgDown") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << QString() << false;
    // Ctrl+S can arrive with the control character 0x13 as its text, so text that is merely not
    // empty must not count as typing.
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << QStringLiteral("\x13") << false;
    // The text is a printable letter, so only the Alt modifier tells this row from typed text.
    QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << QStringLiteral("f")
                           << false;
  }

  void editingKeysComeFirst() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, editing);
    const QKeyEvent event = Press(key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(IsEditingKey(event), editing);
  }
};

}  // namespace kvt7::ui

// Supplies main(), which runs the slots of the class. The .moc include after it is needed because
// a Q_OBJECT class defined in a .cpp has its meta-object code generated into that file.
QTEST_MAIN(kvt7::ui::KeyMapTest)
#include "key_map_test.moc"

// Keys and clicks as a keyboard and a mouse deliver them, for the tests of
// the window and of the text box alike.
#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kvt7::ui::testing {

// Keys reach the program as a keyboard delivers them: to the window, which
// gives the application's shortcuts their turn and then hands the key to the
// widget that has the focus, a list rather than its inner edit field. `focused`
// names the control that the test expects to have the focus; a key pressed
// while another control has it fails the test.
inline void Key(QWidget* focused, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QVERIFY2(focused->hasFocus(),
           qPrintable(QStringLiteral("the focus is not in ") + focused->objectName()));
  QTest::keyClick(focused->window()->windowHandle(), key, modifiers);
}

// Types text key by key, any characters, the same way.
inline void Type(QWidget* focused, const QString& text) {
  QVERIFY2(focused->hasFocus(),
           qPrintable(QStringLiteral("the focus is not in ") + focused->objectName()));
  for (const QChar c : text) {
    const auto code = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Click, focused->window()->windowHandle(), code, QString(c),
                        Qt::NoModifier);
  }
}

// Press and release on a widget's centre, as a user's click.
inline void Click(QWidget* widget, QPoint at = QPoint()) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace kvt7::ui::testing

// The real window with scripted services, shown and active on the offscreen
// platform.
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "testing/fake_services.h"
#include "testing/notices.h"
#include "ui/window/application.h"
#include "ui/window/design.h"
#include "ui/window/form1.h"
#include "ui/textview/codecs/gbk_codec.h"

namespace kvt7::ui::testing {

class Window {
 public:
  Window() : application(fake.services()) {
    application.SetTitle(design::Title());
    CreateForm1(application, owner);
    form = owner.get();
    form->show();
    QApplication::setActiveWindow(form);
    if (!QTest::qWaitForWindowActive(form)) qWarning("the window did not become active");
  }
  ~Window() { Form1 = nullptr; }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The box's bytes.
  std::string Bytes() const { return std::string(form->Memo1->Lines().Text()); }

  FakeServices fake;
  TApplication application;
  std::unique_ptr<TForm1> owner;
  TForm1* form = nullptr;
};

inline std::string Gbk(const QString& text) { return GbkCodec::Instance().Encode(text); }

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

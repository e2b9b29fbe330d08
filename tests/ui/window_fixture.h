// The real window with scripted services, shown and active on the offscreen
// platform.
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "tests/ui/fake_services.h"
#include "ui/application.h"
#include "ui/design.h"
#include "ui/form1.h"
#include "ui/gbk_codec.h"

namespace kvt7::ui::testing {

// The window's notices, as a user reads them, and their caption.
inline const QString kMissing = QStringLiteral("文件不存在请重新选取！");
inline const QString kProcessed = QStringLiteral("文件处理完成！");
inline const QString kExported = QStringLiteral("文件导出成功！");
inline const QString kNotice = QStringLiteral("提示");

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

// Types text key by key, any characters (QTest::keyClicks takes Latin-1 only).
inline void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Press and release on a widget's centre, as a user's click.
inline void Click(QWidget* widget, QPoint at = QPoint()) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace kvt7::ui::testing

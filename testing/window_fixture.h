// The real window with scripted services, shown and active on the offscreen
// platform.
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "testing/fake_services.h"
#include "testing/keys.h"
#include "testing/notices.h"
#include "testing/settings_folder.h"
#include "ui/window/application.h"
#include "ui/window/design.h"
#include "ui/window/form1.h"
#include "ui/textview/codecs/gbk_codec.h"

namespace kvt7::ui::testing {

// Builds the form over fake services, shows it and waits until it is active, so keys find a
// focused window once the constructor returns. A form that stays inactive brings a warning, not a
// failure.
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
  // This body runs before the members are destroyed, so Form1 is already null while owner deletes
  // the form.
  ~Window() { Form1 = nullptr; }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The box's bytes.
  std::string Bytes() const { return std::string(form->Memo1->Lines().Text()); }

  // Declared before application, which is built from its services; destruction runs in reverse, so
  // the form goes first and the services last.
  FakeServices fake;
  TApplication application;
  std::unique_ptr<TForm1> owner;
  TForm1* form = nullptr;
};

inline std::string Gbk(const QString& text) { return GbkCodec::Instance().Encode(text); }

}  // namespace kvt7::ui::testing

// The real window with scripted dialogs and message boxes, for the
// benchmarks that drive it through its commands: the application object over
// fake services, the main form created and shown.
#pragma once

#include <unistd.h>

#include <QApplication>
#include <QString>
#include <QWindow>
#include <memory>

#include "testing/fake_services.h"
#include "testing/notices.h"
#include "testing/settings_folder.h"
#include "ui/window/application.h"
#include "ui/window/design.h"
#include "ui/window/form1.h"

namespace kvt7::bench {

// Runs Qt on the offscreen platform unless the environment names another;
// call before the QApplication is made.
inline void UseOffscreenUnlessSet() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The notices of a Process and of an Export that succeeded.
inline QString ProcessedNotice() { return ui::testing::kProcessed; }
inline QString ExportedNotice() { return ui::testing::kExported; }

class WindowHost {
 public:
  WindowHost() : application_(fake.services()) {
    application_.SetTitle(ui::design::Title());
    ui::CreateForm1(application_, form_);
    form_->show();
    QApplication::processEvents();
  }
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  ui::TForm1& form() { return *form_; }

  // Waits (a second at most) until the window is on the screen, so that it
  // paints from here on.
  void WaitExposed() {
    for (int i = 0; i < 200 && !form_->windowHandle()->isExposed(); ++i) {
      QApplication::processEvents();
      usleep(5000);
    }
    QApplication::processEvents();
  }

  // Closes the window ahead of the host's end.
  void Close() { form_.reset(); }

  // The dialogs' answers and the boxes shown, scripted and recorded.
  ui::testing::FakeServices fake;

 private:
  ui::TApplication application_;
  std::unique_ptr<ui::TForm1> form_;
};

}  // namespace kvt7::bench

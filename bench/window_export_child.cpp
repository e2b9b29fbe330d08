// The window's export, to be killed: opens PART through the Open command,
// runs Process, prints "ready" on standard output and exports the result over
// PART through the Export command (scripted dialogs, offscreen platform).
// kill_harness starts it and kills it at a random moment of the export.
//   window_export_child PART
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

#include "testing/fake_services.h"
#include "ui/window/application.h"
#include "ui/window/design.h"
#include "ui/window/form1.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_export_child PART\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  const QString part = QString::fromLocal8Bit(argv[1]);
  kvt7::ui::testing::FakeServices fake;
  kvt7::ui::TApplication application(fake.services());
  application.SetTitle(kvt7::ui::design::Title());
  std::unique_ptr<kvt7::ui::TForm1> form;
  kvt7::ui::CreateForm1(application, form);
  form->show();
  QCoreApplication::processEvents();

  fake.Confirm(part);
  form->Button1->click();
  form->Button2->click();
  QCoreApplication::processEvents();
  if (fake.boxes.size() != 1 || fake.boxes[0].text != QStringLiteral("文件处理完成！")) {
    std::fputs("window_export_child: Open or Process failed\n", stderr);
    return 1;
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  fake.Confirm(part);
  form->Button3->click();
  QCoreApplication::processEvents();
  if (fake.boxes.size() != 2 || fake.boxes[1].text != QStringLiteral("文件导出成功！")) {
    std::fputs("window_export_child: Export failed\n", stderr);
    return 1;
  }
  return 0;
}

// The window's export, to be killed: opens PART through the Open command,
// runs Process, prints "ready" on standard output and exports the result over
// PART through the Export command (scripted dialogs, offscreen platform).
// kill_harness starts it and kills it at a random moment of the export.
//   window_export_child PART
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "bench/window_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_export_child PART\n", stderr);
    return 2;
  }
  kvt7::bench::UseOffscreenUnlessSet();
  QApplication qt(argc, argv);
  const QString part = QString::fromLocal8Bit(argv[1]);
  kvt7::bench::WindowHost host;
  kvt7::ui::testing::FakeServices& fake = host.fake;
  kvt7::ui::TForm1* const form = &host.form();

  fake.Confirm(part);
  form->Button1->click();
  form->Button2->click();
  QCoreApplication::processEvents();
  if (fake.boxes.size() != 1 || fake.boxes[0].text != kvt7::bench::ProcessedNotice()) {
    std::fputs("window_export_child: Open or Process failed\n", stderr);
    return 1;
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  fake.Confirm(part);
  form->Button3->click();
  QCoreApplication::processEvents();
  if (fake.boxes.size() != 2 || fake.boxes[1].text != kvt7::bench::ExportedNotice()) {
    std::fputs("window_export_child: Export failed\n", stderr);
    return 1;
  }
  return 0;
}

// The program's stored settings (ui/textview/view_settings.h) kept in a
// temporary folder of the test's own, so that a test run neither reads the
// user's (a stored zoom would change the box's font and layout) nor changes
// them (every file a test opens would join the recent files). The text
// box's and the window's fixtures include this header: each test program
// that uses them has one such folder from its start to its end.
#pragma once

#include <QSettings>
#include <QString>

#include "testing/test_support.h"

namespace kvt7::ui::testing {

class SettingsFolder {
 public:
  SettingsFolder() {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(folder_.Name()));
  }
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;

 private:
  kvt7::testing::TempDir folder_;
};

// The folder of this test program.
inline const SettingsFolder kSettingsOfThisRun;

}  // namespace kvt7::ui::testing

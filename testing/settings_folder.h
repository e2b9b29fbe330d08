// The program's stored settings (ui/textview/view_settings.h) kept in a
// temporary folder of the test's own while the object lives, so that a test
// run neither reads nor changes the user's. A member of the test class: its
// folder is in force from before the first test to after the last.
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

}  // namespace kvt7::ui::testing

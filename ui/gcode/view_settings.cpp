/*
 * Reads and writes one yes-or-no setting, both under the same key, so that what is saved is found
 * again.
 */
#include "ui/gcode/view_settings.h"

#include <QString>

#include "ui/textview/view_settings.h"

namespace kvt7::ui {

namespace {

constexpr auto kColoursKey = "view/gcode_colours";

}  // namespace

bool LoadColoursOn() {
  return SettingsStore().value(QString::fromLatin1(kColoursKey), true).toBool();
}

void SaveColoursOn(bool on) { SaveSetting(kColoursKey, on); }

}  // namespace kvt7::ui

// The program's stored settings, kept for the next start: the text box's
// view preferences (whether the status line is shown, the zoom of the text),
// those its decorations keep (ui/gcode: whether G-code is coloured) and the
// window's list of recent files. Never a conversion setting: the window's
// fields start from their design values at every start. Stored with
// QSettings under the organisation and application name "kvt7step", in the
// user's scope, as an INI file (~/.config/kvt7step/kvt7step.ini; on Windows
// %APPDATA%\kvt7step\kvt7step.ini).
#pragma once

#include <QSettings>
#include <QVariant>

namespace kvt7::ui {

// The store the settings are read from and written to.
QSettings SettingsStore();
// Writes one value to the store at once.
void SaveSetting(const char* key, const QVariant& value);

// The status line at the box's bottom: shown unless hidden and stored so.
bool LoadStatusLineShown();
void SaveStatusLineShown(bool shown);

// The zoom of the text, in steps from the design's size (0), within
// [kMinZoom, kMaxZoom].
inline constexpr int kMinZoom = -4;
inline constexpr int kMaxZoom = 12;
int LoadZoom();
void SaveZoom(int steps);

}  // namespace kvt7::ui

// The G-code room's stored preference, kept for the next start in the
// program's settings (ui/textview/view_settings.h): whether G-code is
// coloured.
#pragma once

namespace kvt7::ui {

// Colours on unless switched off and stored so.
bool LoadColoursOn();
void SaveColoursOn(bool on);

}  // namespace kvt7::ui

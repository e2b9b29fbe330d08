// The text box's view preferences, kept for the next start: whether G-code
// is coloured. They are the program's only stored settings: a view
// preference, never a conversion setting (the window's fields start from
// their design values at every start). Stored with QSettings under the
// organisation and application name "kvt7step", in the user's scope.
#pragma once

namespace kvt7::ui {

// Colours on unless switched off and stored so.
bool LoadColoursOn();
void SaveColoursOn(bool on);

}  // namespace kvt7::ui

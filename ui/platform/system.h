// What the window takes from the system it runs on: the fonts that stand in
// for the design's font names, whether the file dialogs are the system's own,
// how file names are handed to the core, and whether files on other machines
// have names of their own. One source file per system family implements it
// (system_windows.cpp, system_other.cpp).
#pragma once

#include <QString>
#include <string>

namespace kvt7::ui {

// Makes the design's font names ("MS Sans Serif", "Benguiat Bk BT") draw with
// fonts the system has: where a name is missing, and for the characters a
// font lacks (Chinese in "MS Sans Serif"), Qt takes the system's fonts in the
// order given here. On Windows that is the system's Chinese UI font, a sans
// serif face; elsewhere the system's own font configuration decides and
// nothing is added. Call once, after the application object is made.
void InstallDesignFontSubstitutes();

// True when the file dialogs are to be the system's own (Windows' Open and
// Save As dialogs on its windows platform); false where Qt's own dialog is
// used, with the filters, place and columns the program sets.
bool UseSystemFileDialogs();

// A file name as the core's file layer takes it: UTF-8 on Windows, where the
// core opens files by wide (UTF-16) names, so that any character is kept
// whatever the ANSI code page; the file system's own bytes elsewhere.
std::string CoreFileName(const QString& name);

// True where a file on another machine has a name of its own (Windows:
// \\server\share\part.nc), so that a dropped "file://server/share/part.nc"
// names a file that can be opened; false where such files are reached only
// through the mounts of the file system, under names of this machine.
bool NamesFilesOnOtherMachines();

// True where two names that differ only in letter case name the same file
// (Windows), so that a list of recent files holds such names once.
bool FileNamesIgnoreCase();

// True where the system may be asked to watch an open file for changes
// (inotify); false on Windows, where its watch holds the file's folder
// open, which then cannot be removed or renamed, and the file is looked at
// instead.
bool SystemWatchesOpenFiles();

}  // namespace kvt7::ui

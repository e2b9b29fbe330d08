// The modal services of the window: message boxes, file dialogs and opening a
// web address. The window reaches them only through these interfaces, so that
// tests can script them; the real ones talk to Qt (qt_services.h).
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kvt7::ui {

// Flags and results of a message box: bits of `flags` for the buttons and the
// icon, and the number of the button pressed.
inline constexpr unsigned kMbOk = 0x00;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr int kIdOk = 1;

// A question with buttons of its own: `choices` are their texts, from the
// left; the first is the default (Enter), the one at `cancel` is what Esc
// and the box's close button give.
struct Question {
  QString text;
  QString caption;
  QStringList choices;
  int cancel = 0;
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows a modal box owned by `owner`; returns the button pressed.
  virtual int Show(QWidget* owner, const QString& text, const QString& caption, unsigned flags) = 0;
  // Asks `question` in a modal box owned by `owner`; returns the index of
  // the choice taken.
  virtual int Ask(QWidget* owner, const Question& question) = 0;
};

struct FileDialogRequest {
  enum class Kind { kOpen, kSave };
  Kind kind = Kind::kOpen;
  QString file_name;            // the initial name
  QStringList filter_names;     // shown names, e.g. "TAP"
  QStringList filter_patterns;  // their patterns, e.g. "*.Tap"
  int filter_index = 1;         // 1-based
  QString default_extension;    // appended to a name typed without one
};

struct FileDialogResult {
  bool accepted = false;
  QString file_name;  // the full path chosen
  int filter_index = 0;
};

class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  virtual FileDialogResult Execute(QWidget* owner, const FileDialogRequest& request) = 0;
};

class UrlService {
 public:
  virtual ~UrlService() = default;
  // Opens an address with the system's default handler; false when nothing
  // could open it.
  virtual bool Open(const QString& address) = 0;
};

struct Services {
  MessageBoxService& message_box;
  FileDialogService& file_dialog;
  UrlService& url;
};

}  // namespace kvt7::ui

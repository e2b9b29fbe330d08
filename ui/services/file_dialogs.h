// The open and save dialogs: what they hand to the file dialog service and
// what they remember from one showing to the next.
#pragma once

#include <QString>
#include <QStringList>

#include "ui/services/services.h"

class QWidget;

namespace kvt7::ui {

class TFileDialog {
 public:
  // The name buffer of the dialogs holds 260 characters: a longer initial name
  // is cut, and a longer chosen name counts as a failed dialog.
  static constexpr qsizetype kNameBufferSize = 260;

  // "Name|pattern|Name|pattern|...".
  QString Filter;
  QString DefaultExt;
  QString FileName;
  int FilterIndex = 1;  // 1-based

  // Shows the dialog. True when the user confirmed: FileName is then the full
  // path chosen and FilterIndex the filter selected. False when the user
  // cancelled or the dialog failed: nothing has changed.
  bool Execute();

  void SetOwner(QWidget* owner) { owner_ = owner; }

 protected:
  TFileDialog(FileDialogService& service, FileDialogRequest::Kind kind)
      : service_(service), kind_(kind) {}

 private:
  FileDialogService& service_;
  FileDialogRequest::Kind kind_;
  QWidget* owner_ = nullptr;
};

class TOpenDialog : public TFileDialog {
 public:
  explicit TOpenDialog(FileDialogService& service)
      : TFileDialog(service, FileDialogRequest::Kind::kOpen) {}
};

class TSaveDialog : public TFileDialog {
 public:
  explicit TSaveDialog(FileDialogService& service)
      : TFileDialog(service, FileDialogRequest::Kind::kSave) {}
};

}  // namespace kvt7::ui

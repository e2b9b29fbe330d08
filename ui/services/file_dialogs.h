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
  // "Name|pattern|Name|pattern|...".
  QString Filter;
  QString DefaultExt;
  QString FileName;
  int FilterIndex = 1;  // 1-based

  // Shows the dialog. True when the user confirmed: FileName is then the full
  // path chosen and FilterIndex the filter selected. False when the user
  // cancelled or the dialog failed: nothing has changed. Names of any length
  // go both ways: one the system cannot take ends in the open or create
  // failure, as a short one it refuses does.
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

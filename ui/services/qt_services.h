// The real modal services, over Qt. Each lives in its own file and is the only
// code that talks to its Qt class.
#pragma once

#include "ui/services/services.h"

namespace kvt7::ui {

class QtMessageBoxService final : public MessageBoxService {
 public:
  int Show(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
  int Ask(QWidget* owner, const Question& question) override;
};

class QtFileDialogService final : public FileDialogService {
 public:
  FileDialogResult Execute(QWidget* owner, const FileDialogRequest& request) override;
};

class QtUrlService final : public UrlService {
 public:
  bool Open(const QString& address) override;
};

}  // namespace kvt7::ui

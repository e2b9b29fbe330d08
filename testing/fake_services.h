// Scripted message boxes, file dialogs and web-address opening for window tests.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "ui/services/services.h"

namespace kvt7::ui::testing {

class FakeServices final : public MessageBoxService, public FileDialogService, public UrlService {
 public:
  struct Box {
    QString text;
    QString caption;
    unsigned flags;
  };

  Services services() { return Services{*this, *this, *this}; }

  // Message boxes.
  int Show(QWidget*, const QString& text, const QString& caption, unsigned flags) override {
    boxes.push_back({text, caption, flags});
    if (on_box) on_box(boxes.back());
    return kIdOk;
  }
  std::vector<Box> boxes;
  std::function<void(const Box&)> on_box;  // runs while the box "shows"

  // Questions: answers (indices of choices) are taken in order; with none
  // left the question is cancelled.
  int Ask(QWidget*, const Question& question) override {
    questions.push_back(question);
    if (on_question) on_question(questions.back());
    if (choices.empty()) return question.cancel;
    const int choice = choices.front();
    choices.pop_front();
    return choice;
  }
  std::vector<Question> questions;
  std::deque<int> choices;
  std::function<void(const Question&)> on_question;  // runs while the box "shows"

  // File dialogs: answers are taken in order; with none left the dialog is
  // cancelled.
  FileDialogResult Execute(QWidget*, const FileDialogRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return {};
    FileDialogResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Confirm(const QString& file_name, int filter_index = 1) {
    answers.push_back({true, file_name, filter_index});
  }
  void Cancel() { answers.push_back({}); }
  std::deque<FileDialogResult> answers;
  std::vector<FileDialogRequest> requests;

  // Web addresses.
  bool Open(const QString& address) override {
    opened.push_back(address);
    return url_works;
  }
  std::vector<QString> opened;
  bool url_works = true;
};

}  // namespace kvt7::ui::testing

// The application object: its title, the message box, the failure handler
// with its error box, and the run of the main window.
#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "ui/services/services.h"

class QWidget;

namespace kvt7::ui {

class TApplication {
 public:
  explicit TApplication(Services services);
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Runs the start-up hook, when one is registered.
  void Initialize();

  QString Title() const { return title_; }
  // The title is the caption of the error box; it holds at most 255 characters.
  void SetTitle(const QString& title) { title_ = title.left(255); }

  // The first window made becomes the main window; closing it ends the run.
  void SetMainForm(QWidget* form);
  QWidget* MainForm() const { return main_form_; }

  // Shows the main window and processes events until it is closed.
  int Run();
  void Terminate();

  // The modal message box; returns the button pressed.
  int MessageBox(const QString& text, const QString& caption, unsigned flags);
  // The modal question; returns the index of the choice taken.
  int Ask(const Question& question);

  // Called for every failure that escapes an event handler: ends any mouse
  // capture and shows the failure in the error box.
  void HandleException(const std::exception& failure);
  // Caption the title, the message with a full stop added by the error-box
  // rule, one OK button, the error icon.
  void ShowException(const std::exception& failure);

  const Services& services() const { return services_; }

  // A start-up hook; none is registered by the program.
  std::function<void()> InitProc;

 private:
  Services services_;
  QString title_;
  QWidget* main_form_ = nullptr;
};

// Runs an event handler so that a failure never travels through Qt's event
// loop: it is handed to the application's failure handler instead.
void RunHandler(TApplication& application, const std::function<void()>& handler);

}  // namespace kvt7::ui

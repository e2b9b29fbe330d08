#include "ui/window/application.h"

#include <QApplication>
#include <QWidget>
#include <new>

#include "core/text/message_text.h"

namespace kvt7::ui {

TApplication::TApplication(Services services) : services_(services) {}

void TApplication::Initialize() {
  if (InitProc) InitProc();
}

void TApplication::SetMainForm(QWidget* form) {
  if (main_form_ == nullptr) main_form_ = form;
}

int TApplication::Run() {
  if (main_form_ == nullptr) return 0;
  // Closing the main window, the program's only window, ends the run.
  QApplication::setQuitOnLastWindowClosed(true);
  main_form_->setAttribute(Qt::WA_QuitOnClose, true);
  main_form_->show();
  return QApplication::exec();
}

void TApplication::Terminate() { QApplication::quit(); }

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags) {
  return services_.message_box.Show(main_form_, text, caption, flags);
}

int TApplication::Ask(const Question& question) {
  return services_.message_box.Ask(main_form_, question);
}

void TApplication::HandleException(const std::exception& failure) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  ShowException(failure);
}

void TApplication::ShowException(const std::exception& failure) {
  // Messages are UTF-8 (file names are). The last byte of a UTF-8 character is
  // above "." whenever its first byte is, so the single-byte reading of the
  // rule gives the same result as reading whole characters.
  const std::string text = ErrorBoxText(failure.what(), CodePage::kSingleByte);
  MessageBox(QString::fromUtf8(text), title_, kMbOk | kMbIconError);
}

void RunHandler(TApplication& application, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    application.HandleException(std::runtime_error("Out of memory"));
  } catch (const std::exception& failure) {
    application.HandleException(failure);
  }
}

}  // namespace kvt7::ui

// The program's one window: the text box with the working text, the three
// command buttons, the port and contact lists, the start-line and dwell
// fields, and the maker's link.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <memory>

#include "ui/window/application.h"
#include "ui/controls/combo_box.h"
#include "ui/controls/edit.h"
#include "ui/services/file_dialogs.h"
#include "ui/controls/form.h"
#include "ui/controls/label.h"
#include "ui/gcode/gcode_view.h"
#include "ui/textview/memo.h"
#include "ui/window/file_watch.h"

class QMenu;

namespace kvt7::ui {

class PreviewWindow;

using TButton = QPushButton;

class TForm1 : public TForm {
  Q_OBJECT
 public:
  // Builds the window from its design.
  explicit TForm1(TApplication& application);
  ~TForm1() override;

  // The controls, in the order of their declaration. The window owns them.
  TMemo* Memo1;
  TButton* Button1;
  TButton* Button2;
  TButton* Button3;
  std::unique_ptr<TOpenDialog> OpenDialog1;
  TLabel* Label5;
  TLabel* Label6;
  std::unique_ptr<TSaveDialog> SaveDialog1;
  TComboBox* ComboBox1;
  TComboBox* ComboBox2;
  TLabel* Label1;
  TEdit* Edit1;
  TLabel* Label2;
  TEdit* Edit2;
  TLabel* Label3;
  // The text box's G-code features (colours, step blocks), owned by the box.
  GcodeView* Gcode1;

  // The event handlers.
  void Button1Click();  // Open
  void Button2Click();  // Process
  void Button3Click();  // Export
  void Label6Click();   // the maker's web page
  void Edit1Exit();     // normalise the start line
  void Edit2Exit();     // normalise the dwell

  // Opens the file `name` as the Open button does once its dialog has been
  // confirmed with it: the full name becomes the one the dialogs remember
  // (OpenDialog1->FileName), then the file is loaded, or the notice that it
  // does not exist is shown; a failure to load goes to the caller as the Open
  // button's does. For a file dropped on the window or named on the command
  // line.
  void OpenFileByName(const QString& name);

  // The open file's watch on the disk (form1_file.cpp).
  FileWatch& Watch() { return watch_; }
  // The settings Process takes from the fields as they stand.
  TStepSettings StepSettings() const;
  // The toolpath preview (the context menu's 刀路预览, Ctrl+Shift+P): a
  // window of its own, made when first asked for, raised when open.
  void ShowPreview();
  PreviewWindow* Preview() const;

 protected:
  // Files dropped anywhere on the window but the text box, which takes its own
  // drops: the first local file is opened.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Closing the window (its close button, Alt+F4, the window menu, the
  // taskbar) while the text holds what was never exported asks first:
  // export, close without, or stay open. While long work runs the work is
  // stopped and the window closes once it has ended, asking as before.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Steps of building the window, in order.
  void CreateControls();
  void ApplyDesignValues();
  void SetTabOrder();
  void ConnectEvents();
  void ScaleToTextHeight();
  // The preview's shortcut, and its entry in the box's menu.
  void ConnectPreview();
  void AddPreviewEntry(QMenu* menu);

  void ShowNotice(const QString& text);
  // Loads the file the open dialog names, or tells that it does not exist.
  // A name of something that is no file (a folder, a device) goes to the
  // load too, whose failure names it and the system's reason.
  void LoadOpenDialogFile();

  // The open file (form1_file.cpp): the keys of the three commands, the
  // window's entries in the box's menu (the commands, the recent files and
  // the preview's), the watch on the file and its reload, what the status
  // line says of it.
  void ConnectFileParts();
  void AddMenuEntries(QMenu* menu);
  // `name` was loaded: it is the status line's file, the latest recent file
  // and the one watched.
  void Opened(const QString& name);
  void FileChangedOnDisk(FileWatch::State state);
  void ReloadFile();
  // Around an export to `target`: before it, whether it replaces the open
  // file changed on disk since it was opened; after it (`saved`: it was
  // written), what the status line and the watch make of it.
  bool ExportReplacesNewerFile(const QString& target);
  void Exported(const QString& target, bool saved, bool replaced_newer);
  // After Process: how many blocks of `block_lines` lines were inserted,
  // from which line, in the status line; `ruled`: stepping rules in force.
  void Processed(std::size_t lines_before, std::int64_t start_line, std::size_t block_lines,
                 bool ruled);

  // Closing (form1_close.cpp): whether the text differs from what was last
  // opened or exported and is more than an empty box; whether the window
  // may close, asking when it does; the close asked for while long work ran.
  bool HoldsUnexportedText() const;
  bool MayClose();
  void ClosePending();
  void ClosePendingLater();

  TApplication& application_;
  bool close_pending_ = false;
  QPointer<QWidget> focus_before_work_;
  FileWatch watch_;
  QPointer<PreviewWindow> preview_;
};

// The one instance, set before the window is built.
extern TForm1* Form1;

// Makes the main window into `Form1`: on failure `Form1` is reset and the
// failure goes on to the caller.
void CreateForm1(TApplication& application, std::unique_ptr<TForm1>& owner);

// The program's arguments (`arguments[0]` is the program): when a file is
// named (as ReadCommandLine reads them), it is opened by `form` as soon as
// the message loop runs, with the window shown. Without one nothing is done.
void OpenArgumentOnStart(TApplication& application, TForm1& form, const QStringList& arguments);

}  // namespace kvt7::ui

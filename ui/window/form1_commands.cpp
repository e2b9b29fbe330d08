// The window's commands: Open, Process, Export, the two number fields and the
// maker's link.
#include <QDir>
#include <QFileInfo>

#include "core/files/file_search.h"
#include "core/files/file_system.h"
#include "core/text/number_text.h"
#include "core/convert/single_step.h"
#include "core/convert/step_blocks.h"
#include "ui/window/form1.h"
#include "ui/platform/system.h"
#include "ui/textview/codecs/gbk_codec.h"

namespace kvt7::ui {

namespace {

// The fields' 8-bit text.
std::string FieldBytes(const QString& text) { return GbkCodec::Instance().Encode(text); }

QString NormalizedField(const QString& text, std::int32_t fallback) {
  return QString::fromLatin1(NormalizeNumberText(FieldBytes(text), fallback));
}

// Whether a name that names no file to open names something all the same
// (a folder), or one that the system cannot look up (a name too long, a
// folder on the way that may not be read): its open failure then says what
// it is. A name that is not there, or a pattern that matches nothing, is not.
bool NamesSomethingElse(const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return false;
  FileInfo info;
  const FileError error = Retrying([&] { return ActiveFileSystem().StatPath(name, true, info); });
  return !error || error.kind != FileError::Kind::kNotFound;
}

}  // namespace

void TForm1::ShowNotice(const QString& text) {
  application_.MessageBox(text, QStringLiteral("提示"), kMbOk);
}

void TForm1::Button1Click() {
  // The dialog's answer is not looked at: a cancel tries the name it held
  // before, "*.Tap" at first and later the file last confirmed.
  OpenDialog1->Execute();
  LoadOpenDialogFile();
}

void TForm1::OpenFileByName(const QString& name) {
  // A confirmed dialog gives the full name.
  OpenDialog1->FileName = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
  LoadOpenDialogFile();
}

void TForm1::LoadOpenDialogFile() {
  const std::string name = CoreFileName(OpenDialog1->FileName);
  if (FileNameExists(name) || NamesSomethingElse(name)) {
    if (Memo1->Model().Open(name)) Opened(OpenDialog1->FileName);
  } else {
    ShowNotice(QStringLiteral("文件不存在请重新选取！"));
  }
}

TStepSettings TForm1::StepSettings() const {
  TStepSettings settings;
  settings.PortIndex = ComboBox1->ItemIndex();
  settings.ContactIndex = ComboBox2->ItemIndex();
  settings.StartLineText = FieldBytes(Edit1->Text());
  settings.DwellText = FieldBytes(Edit2->Text());
  return settings;
}

void TForm1::Button2Click() {
  const TStepSettings settings = StepSettings();
  const TStepRules rules = Gcode1->Rules();
  // The check's warnings, with the rows their lines will stand at, found
  // over the lines before they are replaced, on a thread beside the
  // conversion.
  ProcessCheck check(Memo1->Lines(), settings, rules, Memo1->code_page());
  const auto checking = [&check](std::size_t budget) -> std::optional<double> {
    if (!check.Step(budget)) return check.Fraction();
    return std::nullopt;
  };
  const std::size_t lines_before = Memo1->Lines().LineCount();
  // A stop leaves the text as it was, and says nothing.
  if (!Memo1->Model().Process(settings, rules, checking)) return;
  Gcode1->ShowWarnings(check.Take());
  Processed(lines_before, StepStartLine(settings.StartLineText),
            StepBlockTexts(settings, rules, std::nullopt).LinesOf(0).size(), rules.Any());
  ShowNotice(QStringLiteral("文件处理完成！"));
}

void TForm1::Button3Click() {
  // Every export starts again from the open dialog's name.
  SaveDialog1->FileName =
      OpenDialog1->FileName.isEmpty() ? QStringLiteral("*.ptp") : OpenDialog1->FileName;
  if (!SaveDialog1->Execute()) return;
  // The watch on the open file waits while the export writes it.
  const QString target = SaveDialog1->FileName;
  const bool replaces_newer = ExportReplacesNewerFile(target);
  watch_.Pause();
  bool saved = false;
  try {
    saved = Memo1->Model().Export(CoreFileName(target));
  } catch (...) {
    Exported(target, false, false);
    throw;
  }
  Exported(target, saved, replaces_newer);
  if (!saved) return;
  ShowNotice(QStringLiteral("文件导出成功！"));
}

void TForm1::Label6Click() {
  // Nothing is said when no handler can open the address.
  (void)application_.services().url.Open(QStringLiteral(KVT7_WEB_ADDRESS));
}

void TForm1::Edit1Exit() { Edit1->SetText(NormalizedField(Edit1->Text(), 1)); }

void TForm1::Edit2Exit() { Edit2->SetText(NormalizedField(Edit2->Text(), 500)); }

}  // namespace kvt7::ui

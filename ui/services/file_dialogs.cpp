/*
 * Hands the dialog's fields to the service as a request and takes its answer back only when a name
 * was accepted.
 */
#include "ui/services/file_dialogs.h"

namespace kvt7::ui {

bool TFileDialog::Execute() {
  FileDialogRequest request;
  request.kind = kind_;
  request.file_name = FileName;
  const QStringList parts = Filter.split(u'|');
  // A trailing name without a pattern is dropped: "TAP|*.Tap|All" gives one filter.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    request.filter_names << parts[i];
    request.filter_patterns << parts[i + 1];
  }
  request.filter_index = FilterIndex;
  request.default_extension = DefaultExt;

  const FileDialogResult result = service_.Execute(owner_, request);
  if (!result.accepted || result.file_name.isEmpty()) return false;
  FileName = result.file_name;
  FilterIndex = result.filter_index;
  return true;
}

}  // namespace kvt7::ui

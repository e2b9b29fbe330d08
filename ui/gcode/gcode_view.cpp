#include "ui/gcode/gcode_view.h"

#include <QMenu>
#include <algorithm>

#include "ui/gcode/view_settings.h"
#include "ui/textview/memo.h"

namespace kvt7::ui {

namespace {

QString BlockWords(const StepBlocks& blocks) {
  return QStringLiteral("%1 / %2").arg(QString::fromLatin1(blocks.block.mode_line),
                                       QString::fromLatin1(blocks.block.dwell_line));
}

}  // namespace

GcodeView::GcodeView(TMemo* memo) : QObject(memo), memo_(*memo), marks_(*memo) {
  colours_on_ = LoadColoursOn();
  if (colours_on_) memo_.SetRowStyler(&styler_);
  memo_.SetGutterMarks(&marks_);
  connect(memo, &TMemo::ContextMenuMade, this, &GcodeView::AddEntries);
}

GcodeView::~GcodeView() {
  // Ended before the box: the box goes on without the decorations. (Ended
  // with the box, as its child: the box has let go of them already.)
  if (memo_.RowStylerSet()) memo_.SetRowStyler(nullptr);
  if (memo_.GutterMarksSet()) memo_.SetGutterMarks(nullptr);
}

void GcodeView::SetColoursOn(bool on) {
  if (on == colours_on_) return;
  colours_on_ = on;
  memo_.SetRowStyler(on ? &styler_ : nullptr);
}

void GcodeView::AddEntries(QMenu* menu) {
  menu->addSeparator();
  QAction* colours = menu->addAction(QStringLiteral("语法着色"));
  colours->setCheckable(true);
  colours->setChecked(colours_on_);
  connect(colours, &QAction::toggled, this, [this](bool on) {
    SetColoursOn(on);
    SaveColoursOn(on);
  });
  QAction* remove = menu->addAction(QStringLiteral("删除单步段"));
  remove->setEnabled(FoundStepBlocks().has_value());
  connect(remove, &QAction::triggered, this, [this] { DeleteStepBlocks(); });
}

bool GcodeView::DeleteStepBlocks() {
  if (memo_.LongWorkRunning()) return false;
  const std::int64_t start_line = marks_.StartLine();
  std::optional<StepBlocks> blocks = FindStepBlocks(memo_.Lines(), start_line);
  const bool from_start_line = blocks.has_value();
  if (!blocks) blocks = FindStepBlocks(memo_.Lines());
  if (!blocks) {
    emit Notice(QStringLiteral("文本中没有单步段。"));
    return false;
  }
  const StepBlocks removed = *blocks;
  memo_.Lines().SetText(kvt7::RemoveStepBlocks(memo_.Lines(), removed));
  const QString what = QStringLiteral("已删除第 %1 行起的 %2 个单步段（%3），可用撤销恢复。")
                           .arg(removed.start_line)
                           .arg(removed.block_count)
                           .arg(BlockWords(removed));
  if (from_start_line) {
    emit Notice(what);
  } else {
    // A start line below 1 counts as 1, as in the conversion.
    const std::int64_t named = std::max<std::int64_t>(start_line, 1);
    emit Notice(QStringLiteral("第 %1 行起没有单步段。").arg(named) + what);
  }
  return true;
}

}  // namespace kvt7::ui

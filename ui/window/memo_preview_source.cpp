#include "ui/window/memo_preview_source.h"

namespace kvt7::ui {

MemoPreviewSource::MemoPreviewSource(TMemo& memo, std::function<TStepSettings()> settings,
                                     QObject* parent)
    : PreviewSource(parent), memo_(memo), settings_(std::move(settings)) {
  connect(&memo_, &TMemo::TextChanged, this, &PreviewSource::TextChanged);
  connect(&memo_, &TMemo::CaretMoved, this, &PreviewSource::CaretMoved);
  connect(&memo_.Model(), &MemoModel::BusyChanged, this, &PreviewSource::BusyChanged);
}

std::int64_t MemoPreviewSource::CaretLine() const {
  return static_cast<std::int64_t>(memo_.LineOfOffset(memo_.CaretPosition())) + 1;
}

void MemoPreviewSource::SetCaretLine(std::int64_t line) { memo_.GoToLine(line); }

}  // namespace kvt7::ui

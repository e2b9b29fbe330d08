// The path the preview draws: the moves of the text's lines as the motion
// reader stores them, the stops and the figures, read in one pass in slices
// of lines (core/convert/program_path.h), and after an edit again only as
// far as it changes anything.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/convert/program_path.h"
#include "core/convert/step_blocks.h"
#include "core/convert/step_rules.h"
#include "core/convert/step_settings.h"

namespace kvt7::ui {

using PreviewPath = ProgramPath;

// The path of a whole text as lines (tests, the benchmark).
PreviewPath ReadPreviewPath(const std::vector<std::string_view>& lines,
                            const TStepSettings& settings, const TStepRules& rules,
                            const std::optional<StepBlocks>& blocks);

}  // namespace kvt7::ui

/*
 * Reads a whole text in one go: a single reader takes the lines in order, and Finish, given their
 * count, yields the path.
 */
#include "ui/preview/preview_path.h"

namespace kvt7::ui {

PreviewPath ReadPreviewPath(const std::vector<std::string_view>& lines,
                            const TStepSettings& settings, const TStepRules& rules,
                            const std::optional<StepBlocks>& blocks) {
  ProgramPathReader reader(ProgramFigureSettings{settings, rules}, blocks);
  for (const std::string_view line : lines) reader.Line(line);
  return reader.Finish(static_cast<std::int64_t>(lines.size()));
}

}  // namespace kvt7::ui

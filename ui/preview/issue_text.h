// Why a line is not drawn, as the preview's panel says it.
#pragma once

#include <QString>

#include "core/text/motion.h"

namespace kvt7::ui {

// The issue as a short sentence in the window's language; empty for a value
// that names no issue.
QString IssueText(MotionIssue issue);

}  // namespace kvt7::ui

// The window's notices as a user reads them, and their caption: what the
// tests and the benchmarks expect the window to say.
#pragma once

#include <QString>

namespace kvt7::ui::testing {

inline const QString kMissing = QStringLiteral("文件不存在请重新选取！");
inline const QString kProcessed = QStringLiteral("文件处理完成！");
inline const QString kExported = QStringLiteral("文件导出成功！");
inline const QString kNotice = QStringLiteral("提示");

}  // namespace kvt7::ui::testing

#pragma once
// The designed Windows font names (宋体, 黑体, 华文行楷) mapped to installed CJK
// fonts, so every Chinese text renders as glyphs.

#include <QFont>
#include <QString>

namespace velmoran {

// Registers substitutions for the designed family names; call once after the
// QApplication exists. Also sets the application font to 宋体 9.
void installChineseFonts();

// A font of a designed family at a designed point size.
QFont designFont(const QString& family, double pointSize, bool bold = false);

}  // namespace velmoran

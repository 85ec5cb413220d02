#pragma once
// The conversion window's target formats: the depth list of each, the file
// name it proposes and completes, and the writer call a choice maps to.

#include <QString>
#include <QStringList>
#include <optional>

namespace velmoran::convert {

enum class Format { Bmp = 0, Ico = 1, Gif = 2, Jpg = 3 };

// "bmp", "ico", "gif", "jpg" in the order of the format list.
QStringList formatNames();
QString extensionOf(Format f);
// The format of a list text, if it is one of the four.
std::optional<Format> formatFromText(const QString& text);

// What the depth list offers for a format text; empty for any other text.
struct DepthList {
    QStringList entries;
    bool iconOptions = false;  // the two transparency buttons
    bool quality = false;      // the JPEG quality group
};
DepthList depthListFor(const QString& formatText);

// The name proposed in the save frame: the opened name without its last
// three characters, followed by the format's extension (photo.jpg -> photo.gif).
QString proposedSaveName(const QString& openName, Format f);
// Appends "." + extension unless the name already ends in it, comparing case:
// a.bmp stays, a.BMP becomes a.BMP.bmp.
QString withExtension(const QString& name, Format f);

// The writer a choice calls: its depth in bits and, for JPEG, the quality.
struct WriterCall {
    Format format = Format::Bmp;
    int depth = 24;
    int quality = 0;  // JPEG only
};
WriterCall writerCall(Format f, int depthIndex, int quality = 0);

inline constexpr int kMinQuality = 20;
inline constexpr int kMaxQuality = 100;
// The quality typed or chosen, rounded to a whole number (halves to even),
// when that lies from 20 to 100.
std::optional<int> parseQuality(const QString& text);

}  // namespace velmoran::convert

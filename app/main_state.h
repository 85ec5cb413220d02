#pragma once
// State of the main window that lives as long as the window: the size and
// qualities of the new picture, the folders and files, the selection flags and
// the designed geometry for the proportional layout. Plain data, so the logic
// can be driven without a display.

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "encoders/format.h"

namespace velmoran {

struct MainState {
    int NewWidth = 0;          // size in pixels of every JPEG the window writes
    int NewHeight = 0;
    int Quality = 50;          // JPEG quality 1..100 of the new picture
    int SelectionQuality = 100;  // JPEG quality 1..100 of a selected area
    std::int16_t ScaleDivisor = 5;  // 1 keeps the picture's size, 10 gives a tenth
    encoders::Format OutputFormat = encoders::Format::Jpeg;  // of the preview and the saved file
    bool PictureTransparent = false;  // the opened picture has transparency (kept for formats that hold it)

    // Own size and requested size of the picture; empty until a picture is read.
    std::optional<double> OriginalWidth;
    std::optional<double> OriginalHeight;
    std::optional<double> TargetWidth;
    std::optional<double> TargetHeight;

    QString ProgramFolder;     // the program's folder, ending in "/"
    QString LastFolder;        // initial folder of the open and save dialogs
    QString PictureFile;       // full path of the opened picture
    QString SaveFile;
    QString TempFile;
    QString TempFile2;

    double OriginalSize = 0;   // file sizes in KB or MB
    double NewSize = 0;

    bool SelectionOn = false;  // a selection tool is armed
    int LassoLineCount = 1;    // lasso lines in use, the first one included

    QString BatchSourceDir;    // source folder of the batch panel, ending in "/"
    QString BatchTargetDir;    // its destination folder; empty until chosen
};

// The geometry the proportional layout scales from, recorded when the window
// loads.
struct LayoutState {
    int DesignWidth = 0;       // outer size at load, twips
    int DesignHeight = 0;
    float RatioX = 1;
    float RatioY = 1;
    double DesignFontSize = 0; // font size of the first information label
    // One rectangle per control table entry, in the units of its container.
    std::vector<QRectF> DesignLayout;
};

// The pixels of the left picture while nothing is opened.
inline constexpr int kEmptyPictureWidth = 62;
inline constexpr int kEmptyPictureHeight = 53;

// Takes the batch targets from the left picture's size (rounded half to even)
// and the quality bar's value. True when either side is that of the empty
// picture, so the user should open a picture first.
bool prepareBatchTargets(MainState& state, double pictureWidth, double pictureHeight,
                         int qualityValue);

// `folder` with a trailing "/" added when it has none.
QString withTrailingSeparator(const QString& folder);

// The state right after the window has loaded, for a program in `programFolder`.
MainState startState(const QString& programFolder);

}  // namespace velmoran

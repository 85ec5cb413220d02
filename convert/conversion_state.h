#pragma once
// What the conversion window keeps for the whole run of the program, across
// closings of the window: its folder and file names, and the picture it
// works on with the zoom it is drawn at.

#include <QImage>
#include <QString>

namespace velmoran::convert {

struct ConversionState {
    QString CurrentFolder;  // the folder of the window's lists, ending in "/"
    QString OpenFileName;   // name (without folder) of the picture last chosen to open
    QString SaveFileName;   // name (without folder) of the file a writer creates

    QImage SourcePicture;   // the picture loaded last, RGB32
    QString SourcePath;     // the file it was loaded from
    float SourceWidth = 0;
    float SourceHeight = 0;
    int ZoomPercent = 0;    // 0 until a picture is opened, then 10..1000
    double ZoomWidth = 0;   // size of the picture drawn at ZoomPercent
    int ZoomHeight = 0;
};

// The one state of the program.
ConversionState& conversionState();

// The program's own folder, ending in "/".
QString programFolder();
// The user's Pictures folder when it exists, else the home folder, ending in "/".
QString picturesFolder();
// Where the window's lists start: the folder of `mainPicture` (the main
// window's picture) when it exists, else `remembered` when it exists, else
// picturesFolder(). Never the program's own folder, which holds no pictures.
QString startFolder(const QString& mainPicture, const QString& remembered);
// `folder` ending in exactly one "/".
QString withTrailingSlash(const QString& folder);

// Loads CurrentFolder + OpenFileName as the source picture. On failure the
// picture state stays as it was and `message` (when given) receives a text
// for the user that names the file.
bool loadSourcePicture(QString* message = nullptr);

// LoadPreview as other windows call it while the conversion window is closed
// (the batch file list): the window's folder starts again at the program's
// folder, as when the window loads, and OpenFileName there is loaded.
bool loadPreviewWhileClosed(QString* message = nullptr);

}  // namespace velmoran::convert

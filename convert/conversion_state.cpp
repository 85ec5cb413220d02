#include "convert/conversion_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "imaging/picture_loader.h"
#include "platform/disk_paths.h"

namespace velmoran::convert {

ConversionState& conversionState() {
    static ConversionState state;
    return state;
}

QString withTrailingSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString programFolder() { return withTrailingSlash(QCoreApplication::applicationDirPath()); }

QString picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return withTrailingSlash(pictures);
    return withTrailingSlash(QDir::homePath());
}

QString startFolder(const QString& mainPicture, const QString& remembered) {
    if (!mainPicture.isEmpty()) {
        const QFileInfo picture(mainPicture);
        if (isFolderPath(picture.absolutePath())) return withTrailingSlash(picture.absolutePath());
    }
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return withTrailingSlash(remembered);
    return picturesFolder();
}

bool loadSourcePicture(QString* message) {
    ConversionState& s = conversionState();
    const QString path = s.CurrentFolder + s.OpenFileName;
    LoadedPicture loaded = LoadPicture(path);
    if (!loaded.ok()) {
        if (message) *message = loaded.message;
        return false;
    }
    s.SourcePicture = loaded.image.convertToFormat(QImage::Format_RGB32);
    s.SourcePath = path;
    s.SourceWidth = static_cast<float>(s.SourcePicture.width());
    s.SourceHeight = static_cast<float>(s.SourcePicture.height());
    s.ZoomWidth = s.SourceWidth;
    s.ZoomHeight = s.SourcePicture.height();
    return true;
}

bool loadPreviewWhileClosed(QString* message) {
    conversionState().CurrentFolder = programFolder();
    return loadSourcePicture(message);
}

}  // namespace velmoran::convert

#include "platform/remembered_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace velmoran {
namespace {

QString& memoryFile() {
    static QString file;
    return file;
}

QString keyOf(RememberedFolder which) {
    switch (which) {
    case RememberedFolder::Pictures: return QStringLiteral("folders/pictures");
    case RememberedFolder::Conversion: return QStringLiteral("folders/conversion");
    case RememberedFolder::BatchSource: return QStringLiteral("folders/batch_source");
    case RememberedFolder::BatchTarget: return QStringLiteral("folders/batch_target");
    }
    return {};
}

}  // namespace

QString defaultFolderMemoryFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmoran/velmoran.conf");
}

void setFolderMemoryFile(const QString& file) { memoryFile() = file; }

QString folderMemoryFile() { return memoryFile(); }

QString rememberedFolder(RememberedFolder which, const QString& fallback) {
    if (memoryFile().isEmpty()) return fallback;
    const QString folder = QSettings(memoryFile(), QSettings::IniFormat).value(keyOf(which)).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return fallback;
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

void rememberFolder(RememberedFolder which, const QString& folder) {
    if (memoryFile().isEmpty() || folder.isEmpty()) return;
    // QSettings writes through a temporary file renamed over the old one.
    QSettings settings(memoryFile(), QSettings::IniFormat);
    settings.setValue(keyOf(which), folder);
}

}  // namespace velmoran

#include "app/output_format_choice.h"

#include <QComboBox>
#include <QSettings>

#include "platform/remembered_folders.h"

namespace velmoran {
namespace {

const QString kKey = QStringLiteral("main/OutputFormat");

}  // namespace

void fillOutputFormats(QComboBox& box) {
    box.clear();
    for (const encoders::Format f : encoders::kFormats) box.addItem(QString::fromUtf8(encoders::formatTitle(f)));
}

encoders::Format formatAt(int index) {
    constexpr int count = int(std::size(encoders::kFormats));
    return index >= 0 && index < count ? encoders::kFormats[index] : encoders::Format::Jpeg;
}

int indexOf(encoders::Format format) {
    for (int i = 0; i < int(std::size(encoders::kFormats)); ++i)
        if (encoders::kFormats[i] == format) return i;
    return 0;
}

encoders::Format rememberedOutputFormat() {
    if (folderMemoryFile().isEmpty()) return encoders::Format::Jpeg;
    const QString name = QSettings(folderMemoryFile(), QSettings::IniFormat).value(kKey).toString();
    return encoders::formatFromName(name.toStdString()).value_or(encoders::Format::Jpeg);
}

void rememberOutputFormat(encoders::Format format) {
    if (folderMemoryFile().isEmpty()) return;
    QSettings(folderMemoryFile(), QSettings::IniFormat).setValue(kKey, QString::fromLatin1(encoders::formatName(format)));
}

QString saveFilterFor(encoders::Format format) {
    const QString name = QString::fromLatin1(encoders::formatName(format));
    return QStringLiteral("Pics %1|*.%1").arg(name);
}

}  // namespace velmoran

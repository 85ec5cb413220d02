/*
 * Translates the callers' file dialog parameters into a FileDialogRequest and the user's answer
 * back into a path. ShowOpen and ShowSave differ only in the flags they give to show(), which
 * cleans the inputs with the static helpers, asks the toolkit seam, and writes the result to both
 * `FileName` and the return value.
 */
#include "platform/os_dialog.h"

#include <QRegularExpression>

#include "platform/disk_paths.h"
#include "platform/ui_seam.h"

namespace velmoran {
namespace {

// The toolkit's dialog cannot enter a folder whose name is not UTF-8 (its
// bytes are kept as lone surrogates): it starts in the deepest folder above.
QString folderTheDialogReaches(const QString& folder) {
    for (qsizetype i = 0; i < folder.size(); ++i) {
        // A low surrogate without a high one before it marks the undecodable byte. The path is cut
        // after the last '/' before it, so "/a/b?/c" with such a byte at "?" gives "/a/"; without
        // a '/' the result is empty.
        if (folder[i].isLowSurrogate() && (i == 0 || !folder[i - 1].isHighSurrogate()))
            return folder.left(folder.lastIndexOf(QLatin1Char('/'), i) + 1);
    }
    return folder;
}

QString show(bool save, QString& FileName, const QString& DlgTitle, const QString& Filter, const QString& InitDir,
             QWidget* owner, bool OverWritePrompt, int FilterIndex) {
    FileDialogRequest request;
    request.save = save;
    request.title = DlgTitle;
    request.initialFolder = folderTheDialogReaches(InitDir);
    request.initialName = OSDialog::TrimAtNul(FileName);
    request.nameFilters = OSDialog::NameFilters(Filter, FilterIndex);
    request.confirmOverwrite = OverWritePrompt;
    // A chosen name the toolkit could not decode is taken back to its bytes.
    const QString chosen = OSDialog::TrimAtNul(ui().fileDialog(owner, request));
    // A cancelled dialog gives an empty name, which skips pathOnDisk and clears `FileName`.
    FileName = chosen.isEmpty() ? chosen : pathOnDisk(chosen);
    return FileName;
}

}  // namespace

QString OSDialog::ShowOpen(QString& FileName, const QString& DlgTitle, const QString& Filter,
                           const QString& InitDir, const QString& /*DefaultExt*/, QWidget* owner, int FilterIndex) {
    return show(false, FileName, DlgTitle, Filter, InitDir, owner, false, FilterIndex);
}

QString OSDialog::ShowSave(QString& FileName, const QString& DlgTitle, const QString& Filter,
                           const QString& InitDir, const QString& /*DefaultExt*/, QWidget* owner,
                           bool OverWritePrompt, int FilterIndex) {
    return show(true, FileName, DlgTitle, Filter, InitDir, owner, OverWritePrompt, FilterIndex);
}

QString OSDialog::TrimAtNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// "A|*.a;*.b|B|*.c" gives "A (*.a *.b)" and "B (*.c)". Parts are taken in pairs, so a last
// description without patterns is dropped. As ":" also separates, a description cannot contain
// one.
QStringList OSDialog::NameFilters(const QString& Filter, int FilterIndex) {
    static const QRegularExpression separators(QStringLiteral("[|:]"));
    const QStringList parts = Filter.split(separators);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) p = p.trimmed();
        filters << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    // The chosen filter moves to the front and the others keep their order. An index of 1, or one
    // outside the list, changes nothing.
    if (FilterIndex > 1 && FilterIndex <= filters.size()) filters.move(FilterIndex - 1, 0);
    return filters;
}

}  // namespace velmoran

#pragma once
// The open and save dialogs, shown through the toolkit seam. Filters come in
// the form "description|patterns" (several pairs may follow each other, and a
// ":" separates like a "|"); patterns are separated by ";".

#include <QString>
#include <QStringList>

class QWidget;

namespace velmoran {

class OSDialog {
public:
    // Shows the open dialog, starting at `FileName` in `InitDir`. Returns the
    // chosen path and stores it into `FileName`; both are empty when the user
    // cancels. The chosen file must exist.
    QString ShowOpen(QString& FileName, const QString& DlgTitle, const QString& Filter, const QString& InitDir,
                     const QString& DefaultExt = {}, QWidget* owner = nullptr, int FilterIndex = 1);

    // Shows the save dialog; the same contract. With `OverWritePrompt` the
    // dialog asks before an existing file is chosen.
    QString ShowSave(QString& FileName, const QString& DlgTitle, const QString& Filter, const QString& InitDir,
                     const QString& DefaultExt = {}, QWidget* owner = nullptr, bool OverWritePrompt = true,
                     int FilterIndex = 1);

    // `text` up to, not including, its first NUL character.
    static QString TrimAtNul(const QString& text);

    // "Pics jpg|*.jpg" -> {"Pics jpg (*.jpg)"}. Filter `FilterIndex` (from 1)
    // comes first, as the one the dialog starts with.
    static QStringList NameFilters(const QString& Filter, int FilterIndex = 1);
};

}  // namespace velmoran

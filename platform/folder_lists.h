#pragma once
// Drive, folder and file lists in the manner of the classic list boxes: the
// drive list offers the file-system roots and mounted volumes, the folder list
// shows the current folder's ancestors and then its subfolders, the file list
// shows the files of a folder that match a pattern such as "*.bmp;*.jpg;*.gif"
// (letter case ignored), sorted as a person expects (img2 before img10).
// Folders are read as bytes: names that are not UTF-8 are listed too, shown
// readably ("caf\xE9.jpg"), and reach their files.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include "platform/name_pattern.h"
#include "platform/natural_order.h"

namespace velmoran {

// Whether `name` matches one of the ';'-separated wildcard patterns, case
// ignored (see platform/name_pattern.h, which prepares them once for many names).
bool matchesPattern(const QString& name, const QString& pattern);

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget* parent = nullptr);

    // Root path of the chosen volume ("/", "/media/usb").
    QString drive() const;
    // Chooses the volume that holds `path` (the longest root that contains it).
    void setDrive(const QString& path);
    // Lists the mounted volumes again, keeping the choice where possible.
    void refresh();

signals:
    void Change();

private:
    bool quiet_ = false;
};

// A folder can also be typed: "/" or "~" (or Ctrl+L) opens a line over the
// top of the list; Enter there moves to the typed folder ("~" is the home
// folder, a relative path is taken from the folder shown), Esc closes it.
class DirList : public QListWidget {
    Q_OBJECT
public:
    explicit DirList(QWidget* parent = nullptr);

    QString path() const { return path_; }
    // Shows `path` (made absolute and clean); raises Change when it differs.
    void setPath(const QString& path);
    // The folder of row `row`: ancestors first, then subfolders.
    QString folderAt(int row) const;
    // Rows of the current folder's ancestors and itself; subfolders follow.
    int ancestorCount() const { return ancestorCount_; }
    void refresh();

signals:
    void Change();
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void editPath(const QString& start);
    void takeTypedPath();

    QString path_;
    int ancestorCount_ = 0;
    QLineEdit* pathEdit_ = nullptr;
};

class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& path);
    QString pattern() const { return pattern_; }
    void setPattern(const QString& pattern);

    int listCount() const { return count(); }
    // The bare name of row `i`, every byte kept (the row shows it readably).
    QString list(int i) const;
    // The selected bare name, or empty.
    QString fileName() const;
    // Selects `name` when listed; returns whether it is.
    bool selectName(const QString& name);
    // The name of the row that shows `shown`, or `shown` itself when no row
    // does: a name box filled from this list gives back the file's own name.
    QString nameShown(const QString& shown) const;
    void refresh();

signals:
    void Click();
    void DblClick();

private:
    QString path_;
    QString pattern_ = QStringLiteral("*.*");
    NamePattern filter_{pattern_};
};

}  // namespace velmoran

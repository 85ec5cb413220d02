#include "platform/folder_lists.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/disk_paths.h"

namespace velmoran {

bool matchesPattern(const QString& name, const QString& pattern) { return NamePattern(pattern).matches(name); }

// --- DriveList ---------------------------------------------------------------

namespace {

QStringList volumeRoots() {
    QStringList roots{QDir::rootPath()};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady()) continue;
        const QString root = QDir::cleanPath(v.rootPath());
        if (!roots.contains(root)) roots << root;
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

bool pathIsUnder(const QString& path, const QString& root) {
    if (root == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
    refresh();
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!quiet_) emit Change();
    });
}

QString DriveList::drive() const { return currentData().toString(); }

void DriveList::setDrive(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int best = -1, bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        if (pathIsUnder(clean, root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best >= 0) setCurrentIndex(best);
}

void DriveList::refresh() {
    const QString kept = drive();
    quiet_ = true;
    clear();
    for (const QString& root : volumeRoots()) {
        const QString name = QStorageInfo(root).displayName();
        const QString label = name.isEmpty() || name == root ? root : QStringLiteral("%1 [%2]").arg(root, name);
        addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), label, root);
    }
    const int i = findData(kept.isEmpty() ? QDir::rootPath() : kept);
    setCurrentIndex(i >= 0 ? i : 0);
    quiet_ = false;
}

// --- DirList -----------------------------------------------------------------

namespace {

// The typed-path line: Esc closes it, before any shortcut of the window.
class PathEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        hide();
        if (parentWidget()) parentWidget()->setFocus();
    }
};

}  // namespace

void DirList::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text == QLatin1String("/") || text == QLatin1String("~")) {
        editPath(text);
        return;
    }
    if (event->key() == Qt::Key_L && event->modifiers() == Qt::ControlModifier) {
        editPath(path_);
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirList::editPath(const QString& start) {
    if (!pathEdit_) {
        pathEdit_ = new PathEdit(this);
        connect(pathEdit_, &QLineEdit::returnPressed, this, [this] { takeTypedPath(); });
    }
    pathEdit_->setGeometry(0, 0, width(), pathEdit_->sizeHint().height());
    pathEdit_->setText(start);
    pathEdit_->show();
    pathEdit_->raise();
    pathEdit_->setFocus();
}

// A folder that does not exist keeps the line open, its text selected.
void DirList::takeTypedPath() {
    QString typed = pathEdit_->text().trimmed();
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed.replace(0, 1, QDir::homePath());
    const QString folder = QDir(path_).absoluteFilePath(typed);
    if (typed.isEmpty() || !isFolderPath(folder)) {
        pathEdit_->selectAll();
        return;
    }
    pathEdit_->hide();
    setFocus();
    setPath(folder);
}

DirList::DirList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        setPath(item->data(Qt::UserRole).toString());
    });
    setPath(QDir::currentPath());
}

QString DirList::folderAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

void DirList::setPath(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (clean == path_) return;
    path_ = clean;
    refresh();
    emit Change();
}

// The folders from the root down to `path`, worked out on the text alone: a
// folder whose name is not UTF-8 has ancestors all the same.
static QStringList ancestorChain(const QString& path) {
    QStringList chain{QDir::rootPath()};
    QString sofar;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        sofar += QLatin1Char('/') + part;
        chain << sofar;
    }
    return chain;
}

void DirList::refresh() {
    clear();
    // Ancestors from the root down to the folder itself, each one step deeper.
    const QStringList chain = ancestorChain(path_);
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (int i = 0; i < chain.size(); ++i) {
        const QString name = i == 0 ? chain[i] : shownName(chain[i].mid(chain[i].lastIndexOf(QLatin1Char('/')) + 1));
        auto* it = new QListWidgetItem(open, QString(i * 2, QLatin1Char(' ')) + name, this);
        it->setData(Qt::UserRole, chain[i]);
    }
    ancestorCount_ = chain.size();
    setCurrentRow(ancestorCount_ - 1);

    QStringList subfolders = folderEntries(path_, EntryKind::Folders);
    sortNaturally(subfolders);
    const QString indent(chain.size() * 2, QLatin1Char(' '));
    const QString base = path_ == QDir::rootPath() ? path_ : path_ + QLatin1Char('/');
    for (const QString& name : subfolders) {
        auto* it = new QListWidgetItem(closed, indent + shownName(name), this);
        it->setData(Qt::UserRole, base + name);
    }
}

// --- FileList ----------------------------------------------------------------

namespace {

// Rows as wide as the list, so that a long name is shortened in its middle
// ("IMG_2023…1234.jpg") rather than cut off at the list's edge.
class ListWidthRows final : public QStyledItemDelegate {
public:
    explicit ListWidthRows(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {list_->viewport()->width(), QStyledItemDelegate::sizeHint(option, index).height()};
    }

private:
    QListWidget* list_;
};

}  // namespace

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ListWidthRows(this));
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);  // rows follow the list's width
    connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit DblClick(); });
}

void FileList::setPath(const QString& path) {
    path_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    refresh();
}

void FileList::setPattern(const QString& pattern) {
    pattern_ = pattern;
    filter_ = NamePattern(pattern);
    refresh();
}

// Each row shows the name readably and keeps the name itself, every byte of it.
QString FileList::list(int i) const {
    const QListWidgetItem* it = item(i);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

QString FileList::fileName() const {
    const QListWidgetItem* it = currentItem();
    return it && it->isSelected() ? it->data(Qt::UserRole).toString() : QString();
}

bool FileList::selectName(const QString& name) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(Qt::UserRole).toString() != name) continue;
        setCurrentRow(i);
        return true;
    }
    return false;
}

QString FileList::nameShown(const QString& shown) const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == shown) return item(i)->data(Qt::UserRole).toString();
    return shown;
}

void FileList::refresh() {
    clear();
    if (path_.isEmpty()) return;
    QStringList names;
    // Matched on the shown form: patterns do not match the escaped bytes.
    for (const QString& name : folderEntries(path_, EntryKind::Files))
        if (filter_.matches(shownName(name))) names << name;
    sortNaturally(names);
    for (const QString& name : names) {
        auto* it = new QListWidgetItem(shownName(name), this);
        it->setData(Qt::UserRole, name);
        it->setToolTip(it->text());  // the whole name, however narrow the list
    }
}

}  // namespace velmoran

#include "platform/ui_seam.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/file_dialog.h"

namespace velmoran {
namespace {

QMessageBox::Icon toQt(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

class QtSeam final : public UiSeam {
public:
    MsgAnswer message(QWidget* parent, const MessageRequest& r) override {
        QMessageBox box(toQt(r.icon), r.title, r.text, QMessageBox::NoButton, parent);
        if (r.buttons == MsgButtons::YesNo) {
            QPushButton* yes = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
            QPushButton* no = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
            box.setEscapeButton(no);
            box.setDefaultButton(r.defaultNo ? no : yes);
            box.exec();
            return box.buttonRole(box.clickedButton()) == QMessageBox::YesRole ? MsgAnswer::Yes
                                                                                : MsgAnswer::No;
        }
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.exec();
        return MsgAnswer::Ok;
    }

    QString inputBox(QWidget* parent, const InputRequest& r) override {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(r.title);
        dialog.setLabelText(r.prompt);
        dialog.setTextValue(r.initialText);
        dialog.setOkButtonText(QStringLiteral("确定"));
        dialog.setCancelButtonText(QStringLiteral("取消"));
        if (dialog.exec() != QDialog::Accepted) return {};
        const QString typed = dialog.textValue();
        return typed.isNull() ? QStringLiteral("") : typed;
    }

    QString fileDialog(QWidget* parent, const FileDialogRequest& r) override {
        const auto dialog = makeFileDialog(parent, r);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
        return dialog->selectedFiles().front();
    }
};

QtSeam& qtSeam() {
    static QtSeam seam;
    return seam;
}

UiSeam* current = nullptr;

// The normal pointer over whatever pointer a step has set, for as long as
// this lives.
class NormalPointer {
public:
    NormalPointer() : covering_(QGuiApplication::overrideCursor() != nullptr) {
        if (covering_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalPointer() {
        if (covering_) QGuiApplication::restoreOverrideCursor();
    }
    NormalPointer(const NormalPointer&) = delete;
    NormalPointer& operator=(const NormalPointer&) = delete;

private:
    bool covering_;
};

}  // namespace

UiSeam& ui() { return current ? *current : qtSeam(); }

void setUi(UiSeam* seam) { current = seam; }

MsgAnswer showMessage(QWidget* parent, const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons) {
    const NormalPointer pointer;
    return ui().message(parent, MessageRequest{text, title, icon, buttons});
}

}  // namespace velmoran

#include "platform/ui_seam.h"

#include <QFileDialog>
#include <QMessageBox>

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
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setButtonText(QMessageBox::Yes, QStringLiteral("是(&Y)"));
            box.setButtonText(QMessageBox::No, QStringLiteral("否(&N)"));
            return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.setButtonText(QMessageBox::Ok, QStringLiteral("确定"));
        box.exec();
        return MsgAnswer::Ok;
    }

    QString fileDialog(QWidget* parent, const FileDialogRequest& r) override {
        QFileDialog dialog(parent, r.title, r.initialFolder);
        dialog.setNameFilters(r.nameFilters);
        dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!r.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!r.initialName.isEmpty()) dialog.selectFile(r.initialName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().front();
    }
};

QtSeam& qtSeam() {
    static QtSeam seam;
    return seam;
}

UiSeam* current = nullptr;

}  // namespace

UiSeam& ui() { return current ? *current : qtSeam(); }

void setUi(UiSeam* seam) { current = seam; }

MsgAnswer showMessage(QWidget* parent, const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons) {
    return ui().message(parent, MessageRequest{text, title, icon, buttons});
}

}  // namespace velmoran

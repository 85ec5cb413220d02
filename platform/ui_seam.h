#pragma once
// The one seam through which windows show message boxes and file dialogs.
// The program installs the Qt implementation; tests install a scripted one
// that records every call and answers it.

#include <QString>
#include <QStringList>

class QWidget;

namespace velmoran {

enum class MsgIcon { None, Information, Warning, Critical, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

struct MessageRequest {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    // Yes/No: No is the default button, the one Enter presses, so that a
    // stray key never replaces a file or starts a long piece of work.
    bool defaultNo = true;
};

struct FileDialogRequest {
    bool save = false;          // save dialog, else open dialog
    QString title;
    QString initialFolder;
    QString initialName;        // proposed file name (save)
    QStringList nameFilters;    // Qt form: "Pictures (*.bmp *.jpg)"
    bool confirmOverwrite = true;  // save: the dialog itself asks before replacing
};

struct InputRequest {
    QString prompt;
    QString title;
    QString initialText;
};

class UiSeam {
public:
    virtual ~UiSeam() = default;
    // An input box: the typed text, or a null string when cancelled. Seams
    // that do not script it answer as cancelled.
    virtual QString inputBox(QWidget* parent, const InputRequest& request) {
        (void)parent, (void)request;
        return {};
    }
    virtual MsgAnswer message(QWidget* parent, const MessageRequest& request) = 0;
    // Returns the chosen path, or an empty string when cancelled.
    virtual QString fileDialog(QWidget* parent, const FileDialogRequest& request) = 0;
};

// The seam in force. Defaults to the Qt implementation.
UiSeam& ui();
// Installs another seam (tests); nullptr restores the Qt one. Not owned.
void setUi(UiSeam* seam);

// Shows a message box through the seam, with the normal pointer while it is
// up even when a step has put up the hourglass.
MsgAnswer showMessage(QWidget* parent, const QString& text, const QString& title,
                      MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok);

}  // namespace velmoran

#pragma once
// A UiSeam for tests: records every message box and file dialog and answers
// them from queues filled by the test (default answers: Ok/Yes... see below).

#include <QCursor>
#include <QGuiApplication>
#include <deque>
#include <functional>
#include <vector>

#include "platform/ui_seam.h"

namespace velmoran::test {

class ScriptedSeam final : public UiSeam {
public:
    ScriptedSeam() { setUi(this); }
    ~ScriptedSeam() override { setUi(nullptr); }

    // Answers given in order; when empty, Yes/No questions get `defaultAnswer`
    // and file dialogs are cancelled (empty path).
    std::deque<MsgAnswer> answers;
    std::deque<QString> paths;
    MsgAnswer defaultAnswer = MsgAnswer::Yes;

    std::vector<MessageRequest> messages;
    // The pointer shown while each message was up (the arrow when no step
    // has set one).
    std::vector<Qt::CursorShape> pointers;
    // Called as each message box comes up, to look at the windows then.
    std::function<void(const MessageRequest&)> onMessage;
    std::vector<FileDialogRequest> dialogs;
    // Input boxes: answered from `inputs` (a null string cancels), cancelled when empty.
    std::deque<QString> inputs;
    std::vector<InputRequest> inputRequests;

    QString inputBox(QWidget*, const InputRequest& r) override {
        inputRequests.push_back(r);
        if (inputs.empty()) return {};
        QString typed = inputs.front();
        inputs.pop_front();
        return typed;
    }

    MsgAnswer message(QWidget*, const MessageRequest& r) override {
        messages.push_back(r);
        const QCursor* over = QGuiApplication::overrideCursor();
        pointers.push_back(over ? over->shape() : Qt::ArrowCursor);
        if (onMessage) onMessage(r);
        if (r.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
        if (answers.empty()) return defaultAnswer;
        MsgAnswer a = answers.front();
        answers.pop_front();
        return a;
    }

    QString fileDialog(QWidget*, const FileDialogRequest& r) override {
        dialogs.push_back(r);
        if (paths.empty()) return {};
        QString p = paths.front();
        paths.pop_front();
        return p;
    }
};

}  // namespace velmoran::test

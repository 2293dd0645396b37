#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lvxtest {

// Answers the next modal dialog, pop-up or menu that appears: a zero-delay
// callback looks for it on each event-loop turn and hands it to the answer,
// which must close it. After maxTurns turns without one it gives up and
// records the failure, so that a test never waits for a dialog that never
// comes.
class ModalResponder
{
public:
    using Answer = std::function<void(QWidget *)>;

    explicit ModalResponder(int maxTurns = 1000)
        : m_maxTurns(maxTurns)
    {}

    // Arms the responder for one dialog.
    void answerNext(Answer answer);

    int answeredCount() const { return m_answered; }
    // Empty unless a dialog never appeared.
    QString failure() const { return m_failure; }

private:
    void poll(const Answer &answer, int turn);

    int m_maxTurns;
    int m_answered = 0;
    QString m_failure;
};

// Presses the button of a message box or button box that carries the
// standard button (QMessageBox::StandardButton or QDialogButtonBox's).
void pressStandardButton(QWidget *dialog, int standardButton);

// Answers a file dialog: selects `path` and accepts, or rejects it when the
// path is empty. Anything other than a file dialog is closed.
void fillFileDialog(QWidget *dialog, const QString &path);

} // namespace lvxtest

/*
 * Answers dialogs that block the test in an event loop of their own. Zero-delay timers keep firing
 * inside that loop, so a poll armed beforehand finds the dialog and passes it to the answer; the
 * two free functions are ready-made bodies for such answers.
 */
#include "support/gui/modalresponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace lvxtest {

void ModalResponder::answerNext(Answer answer)
{
    // Must be armed before the call that opens the dialog, as exec() returns only once it is
    // closed. The timer holds this object's address, so the responder must outlive the polling.
    QTimer::singleShot(0, [this, answer = std::move(answer)] { poll(answer, 0); });
}

void ModalResponder::poll(const Answer &answer, int turn)
{
    // A pop-up comes first because it can be open on top of a modal dialog.
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::activeModalWidget();
    if (target && target->isVisible()) {
        ++m_answered;
        answer(target);
        return;
    }
    // Turns count from 0 and the look comes first, so a limit of 1000 gives 1001 looks.
    if (turn >= m_maxTurns) {
        m_failure = QStringLiteral("no dialog appeared within %1 event-loop turns").arg(m_maxTurns);
        return;
    }
    QTimer::singleShot(0, [this, answer, turn] { poll(answer, turn + 1); });
}

void pressStandardButton(QWidget *dialog, int standardButton)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        if (QAbstractButton *button = box->button(QMessageBox::StandardButton(standardButton))) {
            button->click();
            return;
        }
    }
    for (QDialogButtonBox *buttons : dialog->findChildren<QDialogButtonBox *>()) {
        if (QAbstractButton *button = buttons->button(QDialogButtonBox::StandardButton(standardButton))) {
            button->click();
            return;
        }
    }
    // Nothing to press: close it, so that the test goes on and fails on
    // what it expected.
    dialog->close();
}

void fillFileDialog(QWidget *dialog, const QString &path)
{
    auto *files = qobject_cast<QFileDialog *>(dialog);
    if (!files) {
        dialog->close();
        return;
    }
    if (path.isEmpty()) {
        files->reject();
        return;
    }
    files->selectFile(path);
    // accept() is protected; the slot is reachable through the meta-object.
    QMetaObject::invokeMethod(files, "accept");
}

} // namespace lvxtest

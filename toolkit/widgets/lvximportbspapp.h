#pragma once

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QPointer>

class QFileDialog;
class QWidget;

namespace varentek::lvx::shared_toolkit {

// Lets the user pick an existing folder to import: a board support package
// (type 0) or an application (any other type). A refused folder is
// explained and the dialog reopens where the user was.
//
// The chooser is meant to be held by a shared pointer only, so it has no
// QObject parent. Its dialog is a child of the parent widget, which may
// delete it first; the chooser deletes the dialog when it is still alive.
class LvxImportBspApp : public QObject
{
    Q_OBJECT

public:
    LvxImportBspApp(const int &importType, QWidget *parent);
    ~LvxImportBspApp() override;

    // Restores the dialog's place at the last acceptance and opens it
    // window-modally; returns at once.
    void open();

signals:
    void directorySelected(QDir importDir);

private slots:
    void accept();

private:
    QPointer<QFileDialog> dialog;
    int importType;
    QByteArray dialogState;
};

} // namespace varentek::lvx::shared_toolkit

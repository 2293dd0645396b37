#pragma once

#include "foundation/resultorerror.h"

#include <QDialog>
#include <QDir>
#include <QString>
#include <QStringList>

class QAction;
class QListWidget;
class QToolBar;

namespace norda::config_toolkit {

// Lets the user enter a design's device-support libraries by hand: an
// ordered list of library description files, with the defaults and a
// message from the caller shown above it. Callers run it with exec and read
// libraries() only when it was accepted.
class ZvChangeLibrariesDialog : public QDialog
{
    Q_OBJECT

public:
    ZvChangeLibrariesDialog(QStringList hintLibraries, QStringList defaultLibraries, const QString &message,
                            QWidget *parent = nullptr);
    ~ZvChangeLibrariesDialog() override;

    // The entries, top to bottom.
    QStringList libraries() const;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The folder of the latest default device database; the tools
    // environment's download unless a subclass answers otherwise.
    virtual ZvResultOrError<QDir> obtainLatestDeviceDb();

private slots:
    void updateActions();
    void setHintLibraries(const QStringList &lib);

private:
    void addLocation();
    void editLocation();
    void deleteLocation();
    void moveSelected(int offset);
    void downloadDeviceDb();
    void refreshSchemeIcons();

    QStringList m_hintLibraries;
    QStringList m_defaultLibraries;
    QString m_fileFilter;
    QToolBar *m_toolBar = nullptr;
    QToolBar *m_defaultsBar = nullptr;
    QToolBar *m_messageBar = nullptr;
    QAction *m_downloadAction = nullptr;
    QAction *m_addLocationAction = nullptr;
    QAction *m_editLocationAction = nullptr;
    QAction *m_deleteLocationAction = nullptr;
    QAction *m_moveUpAction = nullptr;
    QAction *m_moveDownAction = nullptr;
    QListWidget *m_locationList = nullptr;
};

} // namespace norda::config_toolkit

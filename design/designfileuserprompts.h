#pragma once

#include "design/filemanageruserprompts.h"
#include "design/selecteddevice.h"
#include "foundation/records/selectableitem.h"
#include "server_client/userprompts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

class QWidget;

// Lets qobject_cast and the meta-object cast reach the client's prompts by
// the interface's name.
Q_DECLARE_INTERFACE(norda::config_hw::client::IHardwareConfigClientUserPrompts, "IHardwareConfigClientUserPrompts")

namespace norda::config_toolkit {

class ZvOpenNewFileData;

// Every question, message and busy indication of design management, shown
// as the modal dialogs a graphical host installs (ZvPromptDialogs); without
// them nothing is shown and questions get the answer of a dismissed dialog.
// The console prompts derive from it.
class ZvDesignFileUserPrompts : public IZvFileManagerUserPrompts,
                                public ::norda::config_hw::client::IHardwareConfigClientUserPrompts
{
    Q_OBJECT
    Q_INTERFACES(norda::config_hw::client::IHardwareConfigClientUserPrompts)

public:
    explicit ZvDesignFileUserPrompts(QWidget *parentWidget = nullptr);
    ~ZvDesignFileUserPrompts() override;

    int promptUserShouldSaveModifiedFiles(bool allowDiscard) override;
    QString promptForDesignFileToOpen() override;
    bool confirmDeleteForeignLock(const std::string &hostName, const std::string &userName) override;

    // No value when the user cancelled.
    virtual std::optional<QStringList> promptForLibraries(const QStringList &libraries,
                                                          const QStringList &defaultLibraries);
    virtual std::unique_ptr<ZvOpenNewFileData> promptForNewDesignData(
        const QString &path, const std::optional<QString> &mainDevice,
        const std::optional<QStringList> &additionalDevices);
    // Empty when cancelled.
    virtual QString promptForDeviceId(const ZvSelectedDevices &devices);
    virtual QString promptForItem(const QString &text, const QList<ZvSelectableItem> &items);
    virtual void beginWaitCursor();
    virtual void endWaitCursor();
    virtual void showError(const QString &text, const QString &informativeText, const QString &detailedText);
    virtual void showInformation(const QString &text, const QString &informativeText, const QString &detailedText);
    virtual void showWarning(const QString &text, const QString &informativeText, const QString &detailedText);
    virtual bool askYesNo(const QString &text, const QString &informativeText, const QString &detailedText);
    virtual QWidget *dialogParent();

    void showError(const QString &text);
    void showError(const QString &text, const QString &informativeText);
    int promptUserShouldSaveBeforeLaunch(bool allowDiscard, const QString &toolName);
    int askToSaveChanges(bool allowDiscard, const QString &text);

private:
    QWidget *m_parentWidget;
};

} // namespace norda::config_toolkit

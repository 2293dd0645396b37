#pragma once

#include "design/designfileuserprompts.h"

#include <QString>

// The console answers of design management: messages become lines on
// standard output, questions get a fixed answer at once, so that a build run
// never waits for input.
class ZvDesignFileUserPromptsCli : public norda::config_toolkit::ZvDesignFileUserPrompts
{
    Q_OBJECT
public:
    ZvDesignFileUserPromptsCli();

    int promptUserShouldSaveModifiedFiles(bool allowDiscard) override;
    QString promptForDesignFileToOpen() override;
    std::optional<QStringList> promptForLibraries(const QStringList &libraries,
                                                  const QStringList &defaultLibraries) override;
    std::unique_ptr<norda::config_toolkit::ZvOpenNewFileData>
    promptForNewDesignData(const QString &path, const std::optional<QString> &mainDevice,
                           const std::optional<QStringList> &additionalDevices) override;
    QString promptForDeviceId(const norda::config_toolkit::ZvSelectedDevices &devices) override;
    QString promptForItem(const QString &text, const QList<norda::config_toolkit::ZvSelectableItem> &items) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void showError(const QString &text, const QString &informativeText, const QString &detailedText) override;
    void showInformation(const QString &text, const QString &informativeText, const QString &detailedText) override;
    void showWarning(const QString &text, const QString &informativeText, const QString &detailedText) override;
    // No one can answer on a console: no.
    bool askYesNo(const QString &text, const QString &informativeText, const QString &detailedText) override;
    // A console has no window to put a dialog over.
    QWidget *dialogParent() override;
    bool confirmDeleteForeignLock(const std::string &hostName, const std::string &userName) override;

    // While muted, messages go to the log only (the teardown's close).
    void setMuted(bool muted) { m_muted = muted; }

    // "LEVEL: text[informative]", then the detailed text, each line flushed.
    void printMessage(const QString &level, const QString &text, const QString &informativeText,
                      const QString &detailedText);

    using ZvDesignFileUserPrompts::showError;

private:
    bool m_muted = false;
};

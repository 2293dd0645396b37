/*
 * Stands in for the graphical prompts so that a test can run without anyone pressing buttons.
 * Before the code under test runs, the test sets the answers in public fields; the overrides
 * return them at once and mostly append a line to a shared log. Messages go through one formatter,
 * which puts a level word in front, and the error and warning queries pick their lines out of the
 * log by that word. Questions use words of their own, so they don't turn up among the errors.
 */
#pragma once

#include "design/designfileuserprompts.h"
#include "foundation/designdata.h"
#include "foundation/records/selectableitem.h"

#include <QStringList>

namespace lvxtest::design {

// Prompts that record every message and answer questions as told, without
// a dialog.
class RecordingPrompts : public norda::config_toolkit::ZvDesignFileUserPrompts
{
public:
    void showError(const QString &text, const QString &informativeText, const QString &detailedText) override
    {
        record("ERROR", text, informativeText, detailedText);
    }
    void showWarning(const QString &text, const QString &informativeText, const QString &detailedText) override
    {
        record("WARNING", text, informativeText, detailedText);
    }
    void showInformation(const QString &text, const QString &informativeText, const QString &detailedText) override
    {
        record("INFO", text, informativeText, detailedText);
    }
    bool askYesNo(const QString &text, const QString &, const QString &) override
    {
        // Just the main text is logged; the informative and detailed texts of a question are
        // dropped.
        lines.append("ASK " + text);
        return yes;
    }
    bool confirmDeleteForeignLock(const std::string &hostName, const std::string &userName) override
    {
        lines.append(QString("LOCK %1 %2").arg(QString::fromStdString(hostName), QString::fromStdString(userName)));
        return deleteForeignLock;
    }
    // Leaves no line in the log and ignores whether discarding was allowed.
    int promptUserShouldSaveModifiedFiles(bool) override { return saveAnswer; }
    QString promptForDeviceId(const norda::config_toolkit::ZvSelectedDevices &devices) override
    {
        QStringList ids;
        for (const auto &device : devices)
            ids.append(device.deviceId);
        // Two devices give "DEVICE device0,device1"; an empty selection leaves "DEVICE " with its
        // trailing space.
        lines.append("DEVICE " + ids.join(','));
        return deviceAnswer;
    }
    // Answers like the console prompts (nothing chosen) unless told an id.
    QString promptForItem(const QString &text, const QList<norda::config_toolkit::ZvSelectableItem> &items) override
    {
        QStringList ids;
        for (const auto &item : items)
            ids.append(item.id());
        lines.append("ITEM " + text + " | " + ids.join(','));
        return itemAnswer;
    }
    // Begin and end calls that balance bring the depth back to 0; a negative value means an end
    // without its begin.
    void beginWaitCursor() override { ++waitDepth; }
    void endWaitCursor() override { --waitDepth; }

    using norda::config_toolkit::ZvDesignFileUserPrompts::showError;

    QStringList errors() const { return linesOf("ERROR"); }
    QStringList warnings() const { return linesOf("WARNING"); }

    QStringList lines;
    bool yes = false;
    QString itemAnswer;
    QString deviceAnswer;
    bool deleteForeignLock = false;
    int saveAnswer = 0x10000; // No
    int waitDepth = 0;

private:
    void record(const char *level, const QString &text, const QString &informativeText, const QString &detailedText)
    {
        // Gives "ERROR text | informative | detailed". Empty parts are left out with their
        // separator, so a line with one extra part doesn't tell which of the two it was.
        QString line = QString(level) + ' ' + text;
        if (!informativeText.isEmpty())
            line += " | " + informativeText;
        if (!detailedText.isEmpty())
            line += " | " + detailedText;
        lines.append(line);
    }
    QStringList linesOf(const char *level) const
    {
        QStringList found;
        for (const QString &line : lines) {
            // The space after the level is part of the match, so a longer word that begins with
            // the same letters isn't taken.
            if (line.startsWith(QString(level) + ' '))
                found.append(line.mid(int(qstrlen(level)) + 1));
        }
        return found;
    }
};

} // namespace lvxtest::design

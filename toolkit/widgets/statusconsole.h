#pragma once

#include "toolkit/statusconsolebase.h"

#include <QTextBrowser>

// A cast by the name "StatusConsoleBase" answers with the console base.
Q_DECLARE_INTERFACE(varentek::lvx::shared_toolkit::StatusConsoleBase, "StatusConsoleBase")

namespace varentek::lvx::shared_toolkit {

// The console pane of the suite's tools: the base's output on a read-only
// browser, coloured by message kind. Plain text is black or white by the
// palette at construction; links open in the system's handler.
class StatusConsole : public QTextBrowser, public StatusConsoleBase
{
    Q_OBJECT
    Q_INTERFACES(varentek::lvx::shared_toolkit::StatusConsoleBase)

public:
    explicit StatusConsole(QWidget *parent = nullptr);
    ~StatusConsole() override;

protected:
    void clearView() override;
    void scrollToEnd() override;
    void appendParagraph(const QString &text) override;
    void insertText(const QString &text) override;
    void replaceText(const QString &text) override;
    void setMessageColor(ConsoleMessageType type) override;

    // The standard menu and "Clear All", which empties the view only: the
    // transcript stays.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool m_lightPalette = true;
};

} // namespace varentek::lvx::shared_toolkit

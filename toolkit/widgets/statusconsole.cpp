#include "toolkit/widgets/statusconsole.h"

#include "toolkit/widgets/applicationhelpers.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/richtextresources.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <memory>

namespace varentek::lvx::shared_toolkit {

StatusConsole::StatusConsole(QWidget *parent)
    : QTextBrowser(parent)
    , m_lightPalette(isLightPalette(this))
{
    // The output carries messages with downloaded text: a clicked link
    // opens in the desktop's handler, web pages only, and the console never
    // navigates away from its output.
    openLinksExternally(this, LinkSource::OutsideText);
    useRichTextResourcePolicy(this);
}

StatusConsole::~StatusConsole() = default;

void StatusConsole::clearView()
{
    clear();
}

void StatusConsole::scrollToEnd()
{
    moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
}

void StatusConsole::appendParagraph(const QString &text)
{
    // append() reads a paragraph that looks like markup as rich text, and
    // the output carries downloaded text: it is rebuilt as on every surface.
    append(rebuiltOutsideRichText(text, Qt::AutoText));
}

void StatusConsole::insertText(const QString &text)
{
    insertPlainText(text);
}

void StatusConsole::replaceText(const QString &text)
{
    setPlainText(text);
}

void StatusConsole::setMessageColor(ConsoleMessageType type)
{
    switch (type) {
    case ConsoleMessageType::Warning: setTextColor(QColor(230, 172, 0)); break;
    case ConsoleMessageType::Error: setTextColor(QColor(204, 51, 0)); break;
    case ConsoleMessageType::Success: setTextColor(QColor(0, 100, 0)); break;
    default: setTextColor(QColor(m_lightPalette ? "black" : "white")); break;
    }
}

void StatusConsole::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->addAction(tr("Clear All"), this, &QTextEdit::clear);
    menu->exec(event->globalPos());
}

} // namespace varentek::lvx::shared_toolkit

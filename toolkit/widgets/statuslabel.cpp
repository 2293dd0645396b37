#include "toolkit/widgets/statuslabel.h"

#include "queryapi/outsidedocumentbudget.h"
#include "toolkit/icons/iconhelpers.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/richtextsubset.h"
#include "toolkit/widgets/statustext.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::LoggingLevels;
using lvxqueryapi::QueryAPIError;

namespace {

bool isErrorLevel(LoggingLevels level)
{
    return level == LoggingLevels::ERROR || level == LoggingLevels::FATAL;
}

// The lines of a message the status line shows at most.
constexpr int tallestStatusLines = 4;

constexpr Qt::TextInteractionFlags linkInteraction =
    Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;

// One message of the list, numbered from 1. Its text is written again on
// its own first, so that markup it leaves open ends with it: it does not
// take the messages after it into its link, its colour or past the nesting
// the rebuild keeps. The list's rebuild judges its links.
QString listEntry(int number, const lvxqueryapi::QueryAPIError& message)
{
    static const RichTextSubsetRules rules{
        lvxqueryapi::OutsideDocumentLimits::richText()[lvxqueryapi::OutsideCost::Pictures],
        [](const QUrl&) { return true; }};
    const QString entry = isErrorLevel(message.level()) ? QStringLiteral("%1) <span style=\"color: red;\">%2</span><br><br>")
                                                         : QStringLiteral("%1) %2<br><br>");
    return entry.arg(QString::number(number), richTextSubset(message.displayText(), rules));
}

} // namespace

StatusLabel::StatusLabel(QWidget* parent)
    : QWidget(parent)
    , m_label(nullptr)
    , m_textArea(new QWidget(this))
    , m_messagesButton(new QPushButton(this))
{
    ensureToolkitResources();
    m_label = new QLabel(m_textArea);
    m_label->move(0, 0);
    m_label->setTextFormat(Qt::RichText);
    m_fit = std::make_unique<StatusTextFit>(QString(), QString(), m_label->font());
    m_label->setTextInteractionFlags(linkInteraction);
    // Message texts come from outside: a click goes through the same scheme
    // check as the messages list, not straight to the desktop.
    m_label->setOpenExternalLinks(false);
    connect(m_label, &QLabel::linkActivated, this, [this](const QString& link) { openLinkInNewWindow(QUrl(link)); });

    m_messagesButton->setIcon(QIcon(QStringLiteral(":/images/warning")));
    m_messagesButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_messagesButton->setFixedWidth(m_messagesButton->height());
    m_messagesButton->hide();
    m_messagesButton->setToolTip(tr("More than one message is available. Click the button to read them."));
    connect(m_messagesButton, &QPushButton::clicked, this, &StatusLabel::showMessages);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_messagesButton);
    layout->addWidget(m_textArea);
}

StatusLabel::~StatusLabel() = default;

void StatusLabel::addMessage(QueryAPIError message)
{
    QString text = message.displayText();
    const QString lifetime = takeStatusLifetime(text);
    message.setDisplayText(text);
    m_messages.append({lifetime, message});
    // A shown error stays; the others only join the list.
    if (isErrorLevel(m_currentLevel))
        return;
    showMessage(message);
}

void StatusLabel::removeMessages(const QString& lifetime)
{
    m_messagesButton->hide();
    m_messages.removeIf([&](const Message& held) { return held.lifetime == lifetime; });
    if (m_messages.isEmpty()) {
        showText(QString(), QString(), LoggingLevels::NONE);
        return;
    }
    showMessage(m_messages.first().error);
}

void StatusLabel::showMessage(const QueryAPIError& message)
{
    // Messages carry text from outside (titles, descriptions); the label and
    // its elision lay it out, which would load what it names.
    showText(message.displayText(),
             rebuiltOutsideRichText(message.displayText(), Qt::RichText,
                                    [&message](const QUrl& url) { return message.isOwnLink(url); }),
             message.level());
}

void StatusLabel::showText(const QString& ownText, QString shownText, LoggingLevels level)
{
    m_ownText = ownText;
    m_currentText = std::move(shownText);
    m_currentLevel = level;
    m_fullWidth.reset();
    m_fit = std::make_unique<StatusTextFit>(ownText, m_currentText, m_label->font());
    refresh();
    fitText();
}

void StatusLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // What was laid out in the old font no longer measures the line.
    if (event->type() == QEvent::FontChange && m_fit) {
        m_fullWidth.reset();
        m_fit = std::make_unique<StatusTextFit>(m_ownText, m_currentText, m_label->font());
        fitText();
    }
}

void StatusLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitText();
}

void StatusLabel::refresh()
{
    if (m_messages.size() > 1)
        m_messagesButton->show();
    m_label->setStyleSheet(isErrorLevel(m_currentLevel) ? QStringLiteral("color : red;") : QString());
    m_label->setText(m_currentText);
}

void StatusLabel::fitText()
{
    // A resize lays out what the line shows of the message, not the whole
    // message again: that is laid out once, when it is shown.
    if (!m_fullWidth) {
        m_label->setText(m_currentText);
        m_label->adjustSize();
        m_fullWidth = m_label->width();
    }
    int available = width();
    if (m_messagesButton->isVisible()) {
        m_label->updateGeometry();
        m_messagesButton->updateGeometry();
        // The room the button and the layout's spacing take.
        available -= m_label->mapToGlobal(QPoint(0, 0)).x() - m_messagesButton->mapToGlobal(QPoint(0, 0)).x();
    }
    bool cut = *m_fullWidth > available;
    const QString shown = cut ? m_fit->shortened(available) : m_currentText;
    if (m_label->text() != shown) {
        m_label->setText(shown);
        // As wide as what it shows now, not as the whole text.
        m_label->adjustSize();
    }
    // A message of many paragraphs shows its first lines: the status line
    // does not grow past them. The tool tip holds the whole message.
    const int tallest = tallestStatusLines * m_label->fontMetrics().lineSpacing();
    cut = cut || m_label->height() > tallest;
    m_label->setToolTip(cut ? m_currentText : QString());
    m_textArea->setFixedHeight(std::min(m_label->height(), tallest));
}

void StatusLabel::showMessages()
{
    QDialog dialog;
    dialog.setWindowTitle(tr("Messages list"));
    // The newest entries that the rebuild shows whole together, newest
    // first: one outside text shows mostRichTextLetters letters within the
    // budget of its layout, and a long load leaves more messages than that.
    // Counted by characters and each entry's cost, which bound both. The
    // newest is always shown, cut where it alone holds more.
    QStringList entries;
    // Room for the line that says the older ones are left out.
    qsizetype letters = 256;
    qint64 cost = 256;
    qsizetype leftOut = m_messages.size();
    while (leftOut > 0) {
        QString entry = listEntry(int(leftOut), m_messages[leftOut - 1].error);
        letters += entry.size();
        cost += richTextLayoutCost(entry);
        if ((letters > mostRichTextLetters || cost > mostLayoutCost) && !entries.isEmpty())
            break;
        entries.append(std::move(entry));
        --leftOut;
    }
    QString text;
    if (leftOut > 0)
        text = QStringLiteral("<p><i>%1</i></p>").arg(tr("Not shown: the oldest messages, 1 to %1.").arg(leftOut).toHtmlEscaped());
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
        text += *entry;
    auto* browser = new QTextBrowser;
    useRichTextResourcePolicy(browser);
    browser->setReadOnly(true);
    browser->setTextInteractionFlags(linkInteraction);
    browser->setOpenExternalLinks(false);
    browser->setOpenLinks(false);
    // Links are judged by the messages shown alone: each link asks each of
    // them, and a long load holds a hundred thousand.
    const QList<Message> listed = m_messages.mid(leftOut);
    browser->setHtml(rebuiltOutsideRichText(text, Qt::RichText, [&listed](const QUrl& url) {
        return std::any_of(listed.cbegin(), listed.cend(),
                           [&url](const Message& held) { return held.error.isOwnLink(url); });
    }));
    // The list stays as it was opened, and so do the messages its links are
    // judged by: one whose lifetime ends meanwhile is still shown there.
    connect(browser, &QTextBrowser::anchorClicked, this,
            [listed](const QUrl& url) { openLink(url, listed); });
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(browser);
    dialog.exec();
}

void StatusLabel::openLinkInNewWindow(QUrl url)
{
    openLink(url, m_messages);
}

// Messages carry text from downloads (manifest names, descriptions, server
// texts): web pages only, unless one of the messages names the link as one
// the system wrote itself (its user guide, its log files).
void StatusLabel::openLink(const QUrl& url, const QList<Message>& messages)
{
    const bool ownLink = std::any_of(messages.cbegin(), messages.cend(),
                                     [&url](const Message& held) { return held.error.isOwnLink(url); });
    openExternalLink(url, ownLink ? LinkSource::OwnText : LinkSource::OutsideText);
}

} // namespace varentek::lvx::shared_toolkit

#include "toolkit/widgets/messageboxes.h"

#include "queryapi/placeholders.h"
#include "toolkit/widgets/externallink.h"
#include "toolkit/widgets/richtextresources.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

namespace varentek::lvx::shared_toolkit {

BoxText::BoxText(const QString &plain)
    : m_text(plain)
{}

BoxText::BoxText(const QString &text, bool rich)
    : m_text(text)
    , m_rich(rich)
{}

BoxText BoxText::markup(const QString &ownSentence, const QList<BoxText> &values)
{
    QStringList filled;
    filled.reserve(values.size());
    for (const BoxText &value : values)
        filled.append(value.toMarkup());
    return BoxText(lvxqueryapi::fillPlaceholdersOnce(ownSentence, filled), true);
}

BoxText BoxText::link(const QUrl &url, const QString &shownText)
{
    return markup(QStringLiteral("<a href=\"%1\">%2</a>"), {url.toString(QUrl::FullyEncoded), shownText});
}

QString BoxText::toMarkup() const
{
    return m_rich ? m_text : m_text.toHtmlEscaped();
}

namespace {

// Qt creates the informative label only when it gets a text, and gives
// every label of the box openExternalLinks(true); so this runs after the
// texts are set.
void keepLinksFromLabels(QMessageBox *box)
{
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setOpenExternalLinks(false);
        // After escaping, a link can only be one the system wrote.
        QObject::connect(label, &QLabel::linkActivated, label,
                         [](const QString &link) { openExternalLink(QUrl(link), LinkSource::OwnText); });
    }
}

// Like the static helpers: the buttons in order, the given default or else
// the first accepting button.
void addButtons(QMessageBox *box, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    const auto *buttonBox = box->findChild<QDialogButtonBox *>();
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const auto button = QMessageBox::StandardButton(uint(buttons) & mask);
        if (button == QMessageBox::NoButton)
            continue;
        QPushButton *added = box->addButton(button);
        if (box->defaultButton())
            continue;
        const bool accepting = buttonBox && buttonBox->buttonRole(added) == QDialogButtonBox::AcceptRole;
        if (defaultButton == QMessageBox::NoButton ? accepting : button == defaultButton)
            box->setDefaultButton(added);
    }
}


// The texts and buttons of a box made with its icon and title.
void fill(QMessageBox *box, const MessageBoxContent &content)
{
    // The format first: the box chooses word wrap by it.
    box->setTextFormat(content.text.format());
    box->setText(boxLabelText(content.text));
    if (!content.informativeText.isEmpty()) {
        box->setInformativeText(boxLabelText(content.informativeText));
        // Qt has no setter for this label's format.
        if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            informative->setTextFormat(content.informativeText.format());
    }
    box->setDetailedText(content.detailedText);
    addButtons(box, content.buttons, content.defaultButton);
    keepLinksFromLabels(box);
}

} // namespace

QString boxLabelText(const BoxText &text)
{
    return rebuiltOutsideRichText(text.text(), text.format(), [](const QUrl &) { return true; });
}

QMessageBox *newMessageBox(const MessageBoxContent &content, QWidget *parent)
{
    auto *box = new QMessageBox(content.icon, content.title, QString(), QMessageBox::NoButton, parent);
    fill(box, content);
    return box;
}

QMessageBox::StandardButton execMessageBox(const MessageBoxContent &content, QWidget *parent)
{
    // On the stack, as Qt's static helpers keep theirs.
    QMessageBox box(content.icon, content.title, QString(), QMessageBox::NoButton, parent);
    fill(&box, content);
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

void execAboutBox(QWidget *parent, const QString &title, const BoxText &text)
{
    // Without buttons the box adds its Ok itself, as Qt's about box has it.
    QMessageBox *box = newMessageBox(
        {.icon = QMessageBox::Information, .title = title, .text = text, .buttons = QMessageBox::NoButton}, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    const QIcon icon = box->windowIcon();
    box->setIconPixmap(icon.pixmap(icon.actualSize(QSize(64, 64))));
    box->exec();
}

} // namespace varentek::lvx::shared_toolkit

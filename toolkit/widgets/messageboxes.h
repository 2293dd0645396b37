#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QUrl;
class QWidget;

namespace varentek::lvx::shared_toolkit {

// A text of a message box. Names, paths and messages from outside are shown
// as typed; markup comes only from the system's own sentences, into which
// outside values go escaped, so that outside text can add no link.
class BoxText
{
public:
    BoxText() = default;
    // Shown as typed: markup in it is not rendered. Implicit, so that the
    // safe form is the one that takes no thought.
    BoxText(const QString &plain); // NOLINT(google-explicit-constructor)

    // The system's own sentence as rich text. Each value fills its
    // placeholder ("%1", "%2", ...) in one pass: plain values escaped, the
    // system's own markup (markup(), link()) as it is.
    static BoxText markup(const QString &ownSentence, const QList<BoxText> &values = {});
    // A link the system writes itself (its guide, its log files), shown as
    // `shownText`.
    static BoxText link(const QUrl &url, const QString &shownText);

    bool isEmpty() const { return m_text.isEmpty(); }
    Qt::TextFormat format() const { return m_rich ? Qt::RichText : Qt::PlainText; }
    // As the label gets it.
    const QString &text() const { return m_text; }
    // The text as markup: escaped when it is plain.
    QString toMarkup() const;

private:
    BoxText(const QString &text, bool rich);

    QString m_text;
    bool m_rich = false;
};

// What a message box shows. The detailed text is always shown as plain
// text.
struct MessageBoxContent
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    BoxText text;
    BoxText informativeText;
    QString detailedText;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    // NoButton makes the first accepting button the default, as Qt's static
    // helpers do.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Every message box of the system is made here. Qt's box opens any link of
// its labels itself and renders whatever looks like markup; these boxes
// open none (a click on a link of the system's own markup goes to
// openExternalLink) and render markup only where the text says so.

// A new box, a child of `parent`, for a caller that must watch it (one that
// may outlive its parent's view). Its texts are all in `content`: an
// informative text set later gets a label of Qt's own, which renders it as
// markup and opens its links.
// What a box's label shows of `text`: rich text rebuilt (labels read local
// files themselves), with its links kept, for a box's markup is the
// system's own and a click on a link is judged when it comes.
QString boxLabelText(const BoxText &text);

QMessageBox *newMessageBox(const MessageBoxContent &content, QWidget *parent);
// Shows the box modally; the standard button pressed, Cancel when Qt gives
// no answer.
QMessageBox::StandardButton execMessageBox(const MessageBoxContent &content, QWidget *parent);
// The about box: the application's icon beside the text, and Ok.
void execAboutBox(QWidget *parent, const QString &title, const BoxText &text);

} // namespace varentek::lvx::shared_toolkit

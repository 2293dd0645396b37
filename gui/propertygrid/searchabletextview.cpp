/*
 * Puts a search field above a read-only text and keeps highlights, error frame and find actions in
 * step with both. A change in the field runs updateHighlight, which marks the matches in the whole
 * document, records whether there was one and enables the actions accordingly. setText runs the
 * same step after replacing the text. Find next and find previous share find, which moves on from
 * the text cursor and wraps around once.
 */
#include "gui/propertygrid/searchabletextview.h"

#include "gui/shellwidgets/lineeditwithbutton.h"
#include "shell/imageresources.h"
#include "toolkit/widgets/errorframe.h"
#include "toolkit/widgets/scopedkeys.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace norda::config_toolkit {

namespace {

const QIcon& searchIcon()
{
    // The icon is made on the first call and shared by later ones.
    static const QIcon icon = themedIcon(QStringLiteral("vrk-search"), QStringLiteral(":/images/search"));
    return icon;
}

QAction* makeFindAction(QWidget* view, const QString& text, const QString& toolTip,
                        const QString& statusTip, QKeySequence::StandardKey key)
{
    auto* action = new QAction(view);
    action->setText(text);
    action->setToolTip(toolTip);
    action->setStatusTip(statusTip);
    action->setShortcutVisibleInContextMenu(true);
    // Works wherever the focus is inside the view; the search field's button
    // takes no focus.
    varentek::lvx::shared_toolkit::setScopedKeys(action, view, {QKeySequence(key)});
    return action;
}

} // namespace

ZvSearchableTextView::ZvSearchableTextView(QWidget* parent)
    : QWidget(parent)
{
    m_findNextAction = makeFindAction(this, tr("Find next"), tr("Find next"), tr("Find next."),
                                      QKeySequence::FindNext);
    m_findNextAction->setIcon(searchIcon());
    connect(m_findNextAction, &QAction::triggered, this, &ZvSearchableTextView::findNext);

    m_findPreviousAction = makeFindAction(this, tr("Find previous"), tr("Find previous"),
                                          tr("Find previous."), QKeySequence::FindPrevious);
    connect(m_findPreviousAction, &QAction::triggered, this, &ZvSearchableTextView::findPrevious);

    m_findAction = makeFindAction(this, tr("Find"), tr("Focus the search entry field"),
                                  tr("Focus the search entry field."), QKeySequence::Find);
    connect(m_findAction, &QAction::triggered, this, &ZvSearchableTextView::focusFind);

    m_searchField = new ZvLineEditWithButton;
    m_searchField->lineEdit()->setPlaceholderText(tr("Enter search text..."));
    // As its default action, find next lends the button its icon, tool tip and enabled state, so
    // the button greys out when there is no match. The action must therefore exist before this
    // line.
    m_searchField->button()->setDefaultAction(m_findNextAction);
    connect(m_searchField->lineEdit(), &QLineEdit::textChanged, this, &ZvSearchableTextView::updateHighlight);

    m_searchFrame = new varentek::lvx::shared_toolkit::ErrorFrame(m_searchField, nullptr);

    m_textEdit = new QPlainTextEdit;
    // With this policy the text edit emits customContextMenuRequested instead of opening its own
    // menu.
    m_textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_textEdit, &QWidget::customContextMenuRequested, this, &ZvSearchableTextView::showContextMenu);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_textEdit->setFont(fixed);
    m_textEdit->setTabStopDistance(4 * QFontMetricsF(fixed).averageCharWidth());
    m_textEdit->setReadOnly(true);
    m_textEdit->setWordWrapMode(QTextOption::NoWrap);

    auto* layout = new QVBoxLayout;
    layout->addWidget(m_searchFrame);
    layout->addWidget(m_textEdit);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
}

void ZvSearchableTextView::setText(const QString& text)
{
    QScrollBar* scrollBar = m_textEdit->verticalScrollBar();
    // Replacing the text and moving the cursor in updateHighlight can both scroll the view, so the
    // position is read first and restored last. If the new text is shorter, the scroll bar limits
    // the value to its new maximum.
    const int position = scrollBar->value();
    m_textEdit->setPlainText(text);
    // The search text has not changed, so textChanged does not fire and the new text has to be
    // marked by a direct call.
    updateHighlight(searchText());
    scrollBar->setValue(position);
}

QString ZvSearchableTextView::searchText() const
{
    return m_searchField->lineEdit()->text();
}

void ZvSearchableTextView::setSearchText(const QString& text)
{
    // The highlight follows through textChanged, which stays silent when the text is the same as
    // before.
    m_searchField->lineEdit()->setText(text);
}

void ZvSearchableTextView::updateHighlight(QString text)
{
    QTextDocument* document = m_textEdit->document();
    QTextCursor whole(document);
    whole.select(QTextCursor::Document);
    // An empty format wipes the marks of the previous search; without this they would stay next to
    // the new ones.
    whole.setCharFormat(QTextCharFormat());
    whole.clearSelection();
    // The text cursor returns to the start, so the next forward find begins with the first match.
    whole.movePosition(QTextCursor::Start);
    m_textEdit->setTextCursor(whole);

    m_matchFound = false;
    if (!text.isEmpty()) {
        QTextCharFormat highlight = QTextCursor(document).charFormat();
        highlight.setBackground(QBrush(Qt::yellow, Qt::SolidPattern));
        highlight.setForeground(QBrush(Qt::black, Qt::SolidPattern));
        highlight.setFontWeight(QFont::Bold);
        QTextCursor cursor(document);
        // Each search begins where the last match ended, so matches do not overlap: "aa" in "aaaa"
        // is marked twice, at 0 and at 2. Without flags the search ignores case.
        while (!cursor.isNull() && !cursor.atEnd()) {
            cursor = document->find(text, cursor);
            if (cursor.isNull())
                break;
            cursor.mergeCharFormat(highlight);
            m_matchFound = true;
        }
    }

    // An empty search is no error, so the frame stays valid, yet the find actions are disabled
    // because nothing matched.
    m_searchFrame->setValid(text.isEmpty() || m_matchFound);
    m_findNextAction->setEnabled(m_matchFound);
    m_findPreviousAction->setEnabled(m_matchFound);
}

void ZvSearchableTextView::find(QTextDocument::FindFlags flags)
{
    QTextDocument* document = m_textEdit->document();
    const QString text = searchText();
    // The search starts behind the current selection, or before it when going backward, so
    // repeated calls step from match to match.
    QTextCursor match = document->find(text, m_textEdit->textCursor(), flags);
    if (match.isNull()) {
        // Nothing was left in this direction, so one more search runs from the opposite end. With
        // a single match in the text this finds the same one again.
        QTextCursor wrapped(document);
        wrapped.movePosition(flags.testFlag(QTextDocument::FindBackward) ? QTextCursor::End
                                                                         : QTextCursor::Start);
        match = document->find(text, wrapped, flags);
    }
    if (match.isNull())
        return;
    m_textEdit->setTextCursor(match);
    m_textEdit->ensureCursorVisible();
    m_textEdit->setFocus(Qt::OtherFocusReason);
}

void ZvSearchableTextView::findNext()
{
    find({});
}

void ZvSearchableTextView::findPrevious()
{
    find(QTextDocument::FindBackward);
}

void ZvSearchableTextView::focusFind()
{
    // With the old text selected, typing replaces it.
    m_searchField->lineEdit()->selectAll();
    m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void ZvSearchableTextView::showContextMenu(QPoint pos)
{
    // The caller owns the standard menu, so it is deleted once exec returns. The three added
    // actions belong to this view and outlive it.
    std::unique_ptr<QMenu> menu(m_textEdit->createStandardContextMenu());
    menu->addSeparator();
    menu->addAction(m_findAction);
    menu->addAction(m_findNextAction);
    menu->addAction(m_findPreviousAction);
    menu->exec(m_textEdit->mapToGlobal(pos));
}

} // namespace norda::config_toolkit

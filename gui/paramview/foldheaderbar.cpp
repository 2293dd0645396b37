/*
 * Draws a title bar with a fold arrow and announces each change of its fold state. A mouse press
 * on the glyph, caught by an event filter, and the two request slots all end in toggle, which
 * flips a checkable action. The action's toggled signal leaves the bar as toggleFold.
 */
#include "gui/paramview/foldheaderbar.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>

namespace norda::config_toolkit {

LvxToggleFoldGlyph::LvxToggleFoldGlyph(QWidget* parent)
    : QLabel(parent)
{
}

void LvxToggleFoldGlyph::setExpanded(bool expanded)
{
    m_expanded = expanded;
    update();
}

QSize LvxToggleFoldGlyph::sizeHint() const
{
    return QSize(16, 16);
}

void LvxToggleFoldGlyph::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // Replaces the state initFrom filled in: State_Children makes the style draw an arrow, and
    // State_Open below turns it to the expanded form.
    option.state = QStyle::State_Children | QStyle::State_Item;
    if (m_expanded)
        option.state |= QStyle::State_Open;
    option.rect = rect();
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter, this);
}

LvxFoldUnfoldHeaderBar::LvxFoldUnfoldHeaderBar(const QString& title, int barHeight, QWidget* parent)
    : QWidget(parent)
    , m_barHeight(barHeight)
    , m_glyph(new LvxToggleFoldGlyph(this))
    , m_titleLabel(new QLabel(title, this))
    , m_foldAction(new QAction(this))
{
    // The title is a parameter's name from device data: never markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    // The action's checked state is the fold state itself; the glyph only mirrors it for painting.
    m_foldAction->setCheckable(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 2, 2);
    layout->setSpacing(10);
    layout->addWidget(m_glyph);
    layout->addWidget(m_titleLabel);
    layout->addStretch(1);
    setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    connect(m_foldAction, &QAction::toggled, this, &LvxFoldUnfoldHeaderBar::toggleFold);
    m_glyph->installEventFilter(this);
}

bool LvxFoldUnfoldHeaderBar::isFolded() const
{
    return m_foldAction->isChecked();
}

bool LvxFoldUnfoldHeaderBar::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button folds; the glyph still gets the press.
    if (watched == m_glyph && event->type() == QEvent::MouseButtonPress)
        toggle();
    return false;
}

// With the Fixed vertical policy set in the constructor, a layout gives the bar exactly
// m_barHeight, whatever its labels ask for.
QSize LvxFoldUnfoldHeaderBar::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), m_barHeight);
}

// Does nothing on a bar already folded, so repeated requests emit no second toggleFold.
void LvxFoldUnfoldHeaderBar::onFoldRequested()
{
    if (!isFolded())
        toggle();
}

void LvxFoldUnfoldHeaderBar::onExpandRequested()
{
    if (isFolded())
        toggle();
}

void LvxFoldUnfoldHeaderBar::toggle()
{
    // Folded now means expanded after the toggle, and the other way round.
    m_glyph->setExpanded(isFolded());
    // Comes last because it emits toggleFold at once: the slots then find the glyph already
    // turned.
    m_foldAction->toggle();
}

} // namespace norda::config_toolkit

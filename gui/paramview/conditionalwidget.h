#pragma once

#include <QLabel>
#include <QStackedLayout>
#include <QString>
#include <QWidget>

namespace norda::config_toolkit {

// The signal side of ZvConditionalWidget (templates carry no signals).
class ZvConditionalWidgetBase : public QWidget
{
    Q_OBJECT

public:
    explicit ZvConditionalWidgetBase(QWidget* parent = nullptr);

signals:
    void linkActivated(QString link);
};

// A widget, or in its place a framed message (a filter that matched
// nothing). Shows the message until told otherwise.
template<typename T>
class ZvConditionalWidget : public ZvConditionalWidgetBase
{
public:
    ZvConditionalWidget(T* widget, const QString& message, QWidget* parent = nullptr)
        : ZvConditionalWidgetBase(parent)
        , m_widget(widget)
        , m_messageText(message)
    {
        m_messageLabel = new QLabel(message);
        m_messageLabel->setWordWrap(true);
        m_messageLabel->setAlignment(Qt::AlignCenter);
        m_messageLabel->setFrameStyle(QFrame::StyledPanel);
        m_messageLabel->setOpenExternalLinks(false);
        connect(m_messageLabel, &QLabel::linkActivated, this, &ZvConditionalWidgetBase::linkActivated);
        m_stack = new QStackedLayout(this);
        m_stack->addWidget(m_messageLabel);
        m_stack->addWidget(m_widget);
        m_stack->setCurrentIndex(0);
    }

    // True shows the widget, false the message.
    void setWidgetShown(bool shown) { m_stack->setCurrentIndex(shown ? 1 : 0); }
    bool widgetShown() const { return m_stack->currentIndex() == 1; }

    T* widget() const { return m_widget; }
    QLabel* messageLabel() const { return m_messageLabel; }
    QString messageText() const { return m_messageText; }

private:
    QLabel* m_messageLabel = nullptr;
    T* m_widget;
    QStackedLayout* m_stack = nullptr;
    QString m_messageText;
};

} // namespace norda::config_toolkit

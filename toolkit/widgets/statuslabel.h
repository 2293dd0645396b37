#pragma once

#include "queryapi/queryapierror.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace varentek::lvx::shared_toolkit {

class StatusTextFit;

// The one-line status area of a tool window. Shows the newest message, in
// red when it is an error; an error, once shown, stays until its lifetime
// ends. Every message is held until removeMessages ends its lifetime (the
// "<lifetime>key</lifetime>" tag of its status text); with more than one
// held a button opens the list of all of them.
class StatusLabel : public QWidget
{
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);
    ~StatusLabel() override;

    void addMessage(lvxqueryapi::QueryAPIError message);
    // Drops the messages held under `lifetime` (exactly; empty for the
    // untagged ones) and shows the oldest one left.
    void removeMessages(const QString& lifetime);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void showMessages();
    void openLinkInNewWindow(QUrl url);

private:
    struct Message
    {
        QString lifetime;
        lvxqueryapi::QueryAPIError error;
    };

    // Opens `url`, as the system's own link when one of `messages` names it.
    static void openLink(const QUrl& url, const QList<Message>& messages);
    void showMessage(const lvxqueryapi::QueryAPIError& message);
    // `ownText` as written, shown rebuilt.
    void showText(const QString& ownText, QString shownText, lvxqueryapi::LoggingLevels level);
    void refresh();
    void fitText();

    QLabel* m_label;
    QWidget* m_textArea;
    QPushButton* m_messagesButton;
    QString m_ownText;
    QString m_currentText;
    // The shown message laid out whole, once: its width.
    std::optional<int> m_fullWidth;
    // The shown message's shortenings, one per width.
    std::unique_ptr<StatusTextFit> m_fit;
    QList<Message> m_messages;
    lvxqueryapi::LoggingLevels m_currentLevel = lvxqueryapi::LoggingLevels::NONE;
};

} // namespace varentek::lvx::shared_toolkit

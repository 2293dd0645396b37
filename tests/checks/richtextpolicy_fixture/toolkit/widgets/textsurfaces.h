#pragma once

#include <QTextBrowser>

// A browser of its own: what it appends unqualified is shown as rich text.
class LogView : public QTextBrowser
{
public:
    void addLine(const QString &line);

private:
    QLabel *m_title = nullptr;
    QLabel *m_plainTitle = nullptr;
};

// A log view of the log view: its appends are a browser's too.
class GroupLog : public LogView
{
};

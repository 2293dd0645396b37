#pragma once

#include <QString>

// A note that keeps its markup: declaring setHtml and setMarkdown sets
// nothing on a surface.
class Note
{
public:
    void setHtml(const QString &html);
    void setMarkdown(const QString &markdown);
    const QString &html() const;

private:
    QString m_html;
};

#pragma once

#include <QString>

// A note that keeps its markup: declaring setHtml sets nothing on a surface.
class Note
{
public:
    void setHtml(const QString &html);
    const QString &html() const;

private:
    QString m_html;
};

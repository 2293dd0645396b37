/*
 * A text browser that shows a description as HTML through its own setHtml.
 */
#pragma once

#include <QTextBrowser>

class DescriptionView : public QTextBrowser
{
public:
    void showDescription(const QString &description);
};

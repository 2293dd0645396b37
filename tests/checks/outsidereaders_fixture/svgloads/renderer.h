/*
 * Loads one renderer twice, from bytes and then from a path.
 */
#pragma once

#include <QSvgRenderer>

class Drawing
{
public:
    void reload(const QByteArray &bytes, const QString &path);

private:
    QSvgRenderer m_renderer;
};

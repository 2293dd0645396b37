/*
 * Loads a board's pictures from a path; an image that fails to load ends show early.
 */
#pragma once

#include <QMovie>

class BoardView
{
public:
    void show(const QString &path, QIODevice *device);

private:
    QMovie *m_animation = nullptr;
};

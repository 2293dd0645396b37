/*
 * Loads bytes and a resource into a widget's renderer, then reloads the scene's.
 */
#pragma once

#include <QSvgWidget>

class DrawingView
{
public:
    void show(const QSvgWidget &widget, const QByteArray &bytes);

private:
    Scene *m_scene = nullptr;
};

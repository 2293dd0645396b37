// Nothing here reads a drawing from a file: the renderer of a widget held as
// a constant loads content read already (bytes, none) and the program's
// resources; other renderers load nothing.
#include "svgloads/lookalikes.h"

void DrawingView::show(const QSvgWidget &widget, const QByteArray &bytes)
{
    widget.renderer()->load(bytes);
    widget.renderer()->load(QByteArray());
    widget.renderer()->load(QStringLiteral(":/images/board.svg"));
    m_scene->renderer()->reload();
}

// A board's drawing loaded from its file, without the cost test, by the
// renderer of a widget the file holds only as a constant.
#include <QSvgWidget>

void showDrawing(const QSvgWidget &widget, const QString &folder)
{
    widget.renderer()->load(folder + QStringLiteral("/board.svg"));
}

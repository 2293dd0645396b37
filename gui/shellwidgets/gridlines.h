#pragma once

class QModelIndex;
class QPainter;
class QRect;

namespace norda::config_toolkit {

// Draws the light-grey grid lines of an item view cell: a bottom line in
// every cell and a right line in every column but the last.
void paintCellGridLines(QPainter* painter, const QRect& cell, const QModelIndex& index);

} // namespace norda::config_toolkit

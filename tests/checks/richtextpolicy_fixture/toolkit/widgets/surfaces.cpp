// Surfaces that show outside text: four without the rebuild, the others
// rebuilt, the program's own words, or allowed with a reason.
#include "toolkit/widgets/richtextresources.h"

void show(QTextBrowser *browser, QLabel *label, QTreeWidgetItem *row, const Group &group, const QString &status)
{
    browser->setHtml(group.description());
    QToolTip::showText(QPoint(), group.title(), label);
    row->setData(0, Qt::ToolTipRole, group.summary());
    browser->setHtml(rebuiltOutsideRichText(group.description(), Qt::RichText));
    label->setToolTip(tr("The board's %1").arg(group.name()));
    row->setToolTip(1, QStringLiteral("<b>own</b>"));
    row->setData(0, Qt::DisplayRole, group.summary());
    label->setToolTip(status);
}

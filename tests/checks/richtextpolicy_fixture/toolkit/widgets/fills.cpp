// Own words filled with outside text are outside text: own words filled with,
// or joined to, a value of a group's are reported, the value escaped only in
// part too; own words filled with own words, numbers and escaped text are not.
#include "toolkit/widgets/richtextresources.h"

void describe(QLabel *label, QTreeWidgetItem *row, const Group &group, int count)
{
    label->setToolTip(tr("%1 boards in %2").arg(QString::number(count), group.name()));
    row->setToolTip(0, tr("Group: ") + group.name());
    label->setWhatsThis(QStringLiteral("%1 (%2)").arg(tr("%1 of all").arg(42), group.name()));
    label->setToolTip(tr("In %1").arg(group.name() + group.title().toHtmlEscaped()));
    label->setToolTip(tr("%1 boards in %2").arg(QString::number(count), group.name().toHtmlEscaped()));
    row->setToolTip(0, tr("%1 of %2: %3").arg(QString::number(count), tr("all"), plainToolTip(group.name())));
    label->setWhatsThis(QStringLiteral("<b>%1</b> boards").arg(count, 0, 10));
    row->setToolTip(0, QCoreApplication::translate("Group", "%1 (%2)")
                           .arg(u"all"_s, group.title().trimmed().toHtmlEscaped()));
}

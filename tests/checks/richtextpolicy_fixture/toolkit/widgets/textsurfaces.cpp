// Labels, browsers and status tips that show outside text: a label's text, an
// editor's appended paragraph, the own browser's, a derived class's and a
// status tip are reported; a label told to show plain text, a list's append,
// a row's and a button's setText and own words are not.
#include "toolkit/widgets/textsurfaces.h"

void LogView::addLine(const QString &line)
{
    m_title->setText(line);
    append(line);
    m_plainTitle->setTextFormat(Qt::PlainText);
    m_plainTitle->setText(line);
    this->append(tr("Done"));
}

void showGroup(QTextEdit *editor, GroupLog *log, QAction *action, QAbstractButton *button, const Group &group)
{
    QStringList names;
    QTreeWidgetItem row;
    editor->append(group.log());
    log->append(group.summary());
    action->setStatusTip(group.summary());
    names.append(group.name());
    row.setText(0, group.name());
    button->setText(group.name());
    action->setStatusTip(tr("Show the group."));
}

#include "toolkit/widgets/errorframe.h"

#include <QHBoxLayout>

namespace varentek::lvx::shared_toolkit {

ErrorFrame::ErrorFrame(QWidget* child, QWidget* parent)
    : QFrame(parent)
{
    // The border's style sheet selects exactly the class QFrame (not the
    // frames inside the content). Style sheets read a "class" property
    // before the meta-object's name, so the frame answers to that selector
    // while keeping a meta-object of its own.
    setProperty("class", QStringLiteral("QFrame"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

void ErrorFrame::setValid(bool valid)
{
    static const QString invalidStyle = QStringLiteral(".QFrame {border: 1px solid red}");
    m_valid = valid;
    setFrameStyle(valid ? QFrame::NoFrame : (QFrame::StyledPanel | QFrame::Plain));
    setStyleSheet(valid ? QString() : invalidStyle);
}

} // namespace varentek::lvx::shared_toolkit

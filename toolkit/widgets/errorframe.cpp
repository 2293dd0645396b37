#include "toolkit/widgets/errorframe.h"

#include <QHBoxLayout>

namespace varentek::lvx::shared_toolkit {

ErrorFrame::ErrorFrame(QWidget* child, QWidget* parent)
    : QFrame(parent)
{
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

#pragma once

#include <QFrame>

namespace varentek::lvx::shared_toolkit {

// Wraps one input widget and draws a red border around it while the input
// is invalid. No meta-object of its own: the border's style sheet selects
// exactly the class QFrame, which a class of its own would no longer be.
class ErrorFrame : public QFrame
{
public:
    ErrorFrame(QWidget* child, QWidget* parent);

    bool isValid() const { return m_valid; }
    void setValid(bool valid);

private:
    bool m_valid = true;
};

} // namespace varentek::lvx::shared_toolkit

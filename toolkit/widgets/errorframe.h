#pragma once

#include <QFrame>

namespace varentek::lvx::shared_toolkit {

// Wraps one input widget and draws a red border around it while the input
// is invalid.
class ErrorFrame : public QFrame
{
    Q_OBJECT

public:
    ErrorFrame(QWidget* child, QWidget* parent);

    bool isValid() const { return m_valid; }
    void setValid(bool valid);

private:
    bool m_valid = true;
};

} // namespace varentek::lvx::shared_toolkit

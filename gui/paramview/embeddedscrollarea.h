#pragma once

#include <QScrollArea>

namespace norda::config_toolkit {

// A scroll area inside another one: a wheel turn that it cannot use (no
// scroll bar, or the vertical bar already at the end the wheel turns
// towards) scrolls the enclosing scroll area instead. Ctrl+wheel always
// stays here.
class LvxEmbeddedScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit LvxEmbeddedScrollArea(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

} // namespace norda::config_toolkit

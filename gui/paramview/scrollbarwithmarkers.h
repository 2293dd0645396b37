#pragma once

#include <QScrollBar>

namespace norda::config_toolkit {

// A vertical scroll bar meant to carry markers beside its groove. The
// parameter view uses plain scroll bars; this class gives the meta-object
// that code casting by class name relies on.
class LvxScrollBarWithMarkers : public QScrollBar
{
    Q_OBJECT

public:
    explicit LvxScrollBarWithMarkers(QWidget* parent);
};

} // namespace norda::config_toolkit

#pragma once

#include <QLabel>
#include <QWidget>

namespace norda::config_toolkit {

// Widget classes whose meta-objects, casts and names the configurator's
// plug-ins rely on; the shell itself never makes one. Neither can be made
// without arguments.
class ZvEllipsisLabel : public QLabel
{
    Q_OBJECT

public:
    ZvEllipsisLabel(const QString& text, QWidget* parent);
};

class ZvGuiViewBase : public QWidget
{
    Q_OBJECT

public:
    explicit ZvGuiViewBase(QWidget* parent);
};

} // namespace norda::config_toolkit

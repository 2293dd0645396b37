#pragma once

#include "gui/paramview/memberinterfaces.h"
#include "gui/paramview/paramimagewidgets.h"
#include "gui/paramview/svgwidget.h"

namespace norda::config_toolkit::paramview {

// The picture of an outset image parameter, held by the framed panel; the
// panel reaches the widget itself by a dynamic cast to QWidget.
class ILvxOutsetParamWidget : public ILvxWidthControlledWidget, public ILvxZoomOptional
{
public:
    ~ILvxOutsetParamWidget() override = default;
};

class LvxOutsetParamImageWidget : public ILvxOutsetParamWidget,
                                  public LvxParamImageWidget,
                                  public LvxWidthControlledWidget
{
public:
    explicit LvxOutsetParamImageWidget(const QString& fileName);

    void setControlledWidth(int width) override;
    QSize sizeForWidth(int width) const override;
    QSize sizeHint() const override;
    bool isZoomable() const override { return true; }
};

class LvxOutsetParamLabelWidget : public ILvxOutsetParamWidget,
                                  public LvxParamLabelWidget,
                                  public LvxWidthControlledWidget
{
public:
    explicit LvxOutsetParamLabelWidget(const QString& text);

    void setControlledWidth(int width) override;
    QSize sizeForWidth(int width) const override;
    QSize sizeHint() const override;
    bool isZoomable() const override { return false; }

protected:
    // Until the panel sets its width, the width of its text unbroken.
    int narrowestWidth() const override;

private:
    QSize unbrokenSizeHint() const;
};

class LvxOutsetParamSvgWidget : public ILvxOutsetParamWidget, public LvxSvgWidget, public LvxWidthControlledWidget
{
public:
    LvxOutsetParamSvgWidget(const QString& fileName, const QMap<QString, QString>& substitutions,
                            QWidget* parent = nullptr);

    void setControlledWidth(int width) override;
    QSize sizeForWidth(int width) const override;
    QSize sizeHint() const override;
    bool isZoomable() const override { return true; }
};

} // namespace norda::config_toolkit::paramview

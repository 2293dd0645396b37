#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace norda::config_toolkit {

// A widget whose width its container imposes and that says how high it
// wants to be at a given width.
class ILvxWidthControlledWidget
{
public:
    virtual void setControlledWidth(int width) = 0;
    virtual QSize sizeForWidth(int width) const = 0;
    virtual QSize sizeHint() const = 0;
    virtual ~ILvxWidthControlledWidget() = default;
};

class ILvxZoomOptional
{
public:
    virtual bool isZoomable() const = 0;

protected:
    ~ILvxZoomOptional() = default;
};

class ILvxFilterable
{
public:
    virtual bool matchesFilter(const QString& text) const = 0;

protected:
    ~ILvxFilterable() = default;
};

class ILvxFoldableWidget
{
public:
    virtual void onFoldRequested() = 0;
    virtual void onExpandRequested() = 0;
    virtual ~ILvxFoldableWidget() = default;
};

class ILvxZoomableWidget
{
public:
    virtual void setZoomFactor(double factor) = 0;
    virtual ~ILvxZoomableWidget() = default;
};

// A panel stacked in a vertical container: sized by width, filtered, folded,
// zoomed, and able to hand its display state over to a later instance.
class ILvxVerticalContainerMemberWidget : public ILvxWidthControlledWidget,
                                          public ILvxFilterable,
                                          public ILvxFoldableWidget,
                                          public ILvxZoomableWidget
{
public:
    // Each member type derives its own state.
    class DisplayState
    {
    public:
        virtual ~DisplayState() = default;
    };

    void setControlledWidth(int width) override = 0;
    QSize sizeForWidth(int width) const override = 0;
    QSize sizeHint() const override = 0;
    ~ILvxVerticalContainerMemberWidget() override = default;

    virtual std::shared_ptr<DisplayState> saveDisplayState() const = 0;
    // A state of another member type is ignored.
    virtual void restoreDisplayState(const std::shared_ptr<DisplayState>& state) = 0;
    virtual void setAvailableHeight(int height) = 0;
};

// Whoever holds the widget installs resizeRequested; the widget calls it
// whenever the size it needs changes.
class LvxResizeRequestedObservable
{
public:
    std::function<void()> resizeRequested;

protected:
    void requestResize() const
    {
        if (resizeRequested)
            resizeRequested();
    }
};

// The width a container imposed, if any.
class LvxWidthControlledWidget
{
public:
    std::optional<int> controlledWidth() const { return m_controlledWidth; }
    // False when that width was already set.
    bool updateControlledWidth(int width)
    {
        if (m_controlledWidth == width)
            return false;
        m_controlledWidth = width;
        return true;
    }

private:
    std::optional<int> m_controlledWidth;
};

} // namespace norda::config_toolkit

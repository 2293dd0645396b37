#pragma once

#include "gui/paramview/memberinterfaces.h"

#include <QFrame>
#include <QString>

#include <memory>
#include <optional>

class QAction;
class QToolBar;

namespace norda::config_toolkit {
class LvxEmbeddedScrollArea;
class LvxFoldUnfoldHeaderBar;
namespace paramview {
class ILvxOutsetParamWidget;
}
} // namespace norda::config_toolkit

namespace norda::base_configurator {

// Named without their namespace in the base list, so that a cast by name
// answers to the plain interface names.
using config_toolkit::ILvxVerticalContainerMemberWidget;
using config_toolkit::LvxResizeRequestedObservable;

// An outset image parameter's panel in a vertical container: a fold header
// bar with the title above a boxed frame that holds a zoom bar (for a
// zoomable picture) and the picture in a scroll area.
class LvxFramedOutsetParamWidget : public QFrame,
                                   public ILvxVerticalContainerMemberWidget,
                                   public LvxResizeRequestedObservable
{
    Q_OBJECT

public:
    class DisplayState : public ILvxVerticalContainerMemberWidget::DisplayState
    {
    public:
        DisplayState(bool folded, double zoomFactor)
            : folded(folded)
            , zoomFactor(zoomFactor)
        {}
        bool folded;
        double zoomFactor;
    };

    // The panel takes the content widget over.
    LvxFramedOutsetParamWidget(const QString& title, config_toolkit::paramview::ILvxOutsetParamWidget* content,
                               QWidget* parent = nullptr);

    void setControlledWidth(int width) override;
    QSize sizeForWidth(int width) const override;
    QSize sizeHint() const override;
    bool matchesFilter(const QString& text) const override;
    void setZoomFactor(double factor) override;
    std::shared_ptr<ILvxVerticalContainerMemberWidget::DisplayState> saveDisplayState() const override;
    void restoreDisplayState(const std::shared_ptr<ILvxVerticalContainerMemberWidget::DisplayState>& state) override;
    void setAvailableHeight(int height) override;

    bool isFolded() const;
    double zoomFactor() const { return m_zoomFactor; }
    // Twice the frame widths of the scroll area and the inner frame.
    int frameWidthTotal() const;
    int chromeHeight() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onFoldUnfoldToggled(bool fold);
    void onFoldRequested() override;
    void onExpandRequested() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* contentWidget() const;
    QSize clampedToAvailableHeight(QSize contentSize) const;
    QSize fitSize() const;
    int heightFor(QSize clampedContent) const;
    void buildZoomBar();
    void resetZoom();
    void reapplyZoom();
    void zoomInStep();
    void zoomOutStep();
    void zoomToFit();
    void updateZoomActions();

    config_toolkit::LvxFoldUnfoldHeaderBar* m_headerBar;
    QFrame* m_innerFrame;
    QToolBar* m_zoomBar = nullptr;
    int m_zoomBarHeight = 0;
    config_toolkit::LvxEmbeddedScrollArea* m_scrollArea;
    config_toolkit::paramview::ILvxOutsetParamWidget* m_content;
    QString m_title;
    QAction* m_actionZoomIn = nullptr;
    QAction* m_actionZoomOut = nullptr;
    QAction* m_actionZoomToFit = nullptr;
    double m_zoomFactor = 1.0;
    std::optional<int> m_availableHeight;
    std::optional<int> m_fixedWidth;
};

} // namespace norda::base_configurator

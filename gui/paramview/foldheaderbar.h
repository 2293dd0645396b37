#pragma once

#include <QLabel>
#include <QWidget>

class QAction;

namespace norda::config_toolkit {

// The expand/collapse arrow of a fold header bar, drawn as the style's tree
// branch indicator.
class LvxToggleFoldGlyph : public QLabel
{
public:
    explicit LvxToggleFoldGlyph(QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_expanded = true;
};

// A one-line title bar whose glyph folds and unfolds the panel below it.
// The bar hides nothing itself; its owner reacts to toggleFold.
class LvxFoldUnfoldHeaderBar : public QWidget
{
    Q_OBJECT

public:
    LvxFoldUnfoldHeaderBar(const QString& title, int barHeight, QWidget* parent = nullptr);

    bool isFolded() const;
    QLabel* titleLabel() const { return m_titleLabel; }
    LvxToggleFoldGlyph* glyph() const { return m_glyph; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

signals:
    void toggleFold(bool folded);

public slots:
    void onFoldRequested();
    void onExpandRequested();

private:
    void toggle();

    int m_barHeight;
    LvxToggleFoldGlyph* m_glyph;
    QLabel* m_titleLabel;
    QAction* m_foldAction;
};

} // namespace norda::config_toolkit

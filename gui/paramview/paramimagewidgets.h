#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace norda::config_toolkit::paramview {

// The background behind parameter pictures.
QColor imageBackgroundColor();
// Fills the widget's background (its background role and Window) with
// imageBackgroundColor in every colour group.
void paintImageBackground(QWidget* widget);
// Minimum width = width of the minimum size hint.
void applyMinimumWidthHint(QWidget* widget);

// A raster picture of an image parameter that scales with its width, keeps
// its aspect ratio and never grows beyond its natural size. An unreadable
// file gives an empty picture and zero sizes.
class LvxParamImageWidget : public QLabel
{
    Q_OBJECT

public:
    explicit LvxParamImageWidget(const QString& fileName);

    QSize naturalSize() const { return m_pixmap.size(); }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    QPixmap m_pixmap;
};

// A word-wrapped text shown in place of a picture, such as why none can be
// shown. A word too wide for the label, as a file name or a folder of a
// path often is, breaks between its characters; the text stays as given,
// for copying and for the accessibility tools.
class LvxParamLabelWidget : public QLabel
{
    Q_OBJECT

public:
    explicit LvxParamLabelWidget(const QString& text);

    QString labelText() const { return m_labelText; }

    int heightForWidth(int width) const override;
    // As wide as its widest character: no word sets the label's width.
    QSize minimumSizeHint() const override;
    // As wide as its text unbroken, but never wider than the label is now,
    // as a picture's: a view that fitted it to a narrow column does not
    // widen the column again.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A font given later, set or inherited, sets the narrowest width anew.
    void changeEvent(QEvent* event) override;
    // The narrowest the label may be in its font.
    virtual int narrowestWidth() const;

private:
    QRect textRect() const;
    // What the frame and the margins take of the label's size.
    QSize textSpare() const;

    QString m_labelText;
};

} // namespace norda::config_toolkit::paramview

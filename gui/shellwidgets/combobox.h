#pragma once

#include <QComboBox>
#include <QSize>

class QIcon;
class QString;

namespace norda::config_toolkit {

// The configurator's combo box: announces its pop-up, widens the pop-up to
// the widest entry and takes the mouse wheel only while it has the keyboard
// focus, so that scrolling a form never changes a value by accident.
class ZvComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ZvComboBox(QWidget* parent = nullptr);

    // When set the box never reacts to the mouse wheel, focused or not.
    bool ignoreWheel() const { return m_ignoreWheel; }
    void setIgnoreWheel(bool ignore) { m_ignoreWheel = ignore; }

    void showPopup() override;
    void hidePopup() override;

signals:
    void showingPopup();
    void hidingPopup();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_ignoreWheel = false;
};

// The size the box's style gives a combo box showing the text and, when it is
// not null, the icon.
QSize comboBoxSizeFor(const QComboBox* box, const QString& text, const QIcon& icon);

} // namespace norda::config_toolkit

#pragma once

#include <QString>
#include <QWidget>

namespace norda::config_toolkit::paramview {

class ZvEditButton;

// The row editor of a parameter whose value comes from an external tool: a
// button showing the value that, when pressed, asks for the tool's launch.
class ZvParamCustomWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool launch READ launch USER true)

public:
    explicit ZvParamCustomWidget(const QString& text, QWidget* parent = nullptr);

    // Never reset: every press after the first repeats the request.
    bool launch() const { return m_launch; }
    ZvEditButton* editButton() const { return m_editButton; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void editingFinished();
    void userInteractionDetected();

private slots:
    void raiseLaunchCustomTool();

private:
    ZvEditButton* m_editButton;
    bool m_launch = false;
};

} // namespace norda::config_toolkit::paramview

#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>

#include <utility>
#include <vector>

namespace norda::config_toolkit::paramview {

// A push button whose face is a grid of rows (an optional 16x16 icon and an
// optional text each) with "..." at the right: the face of the editors that
// open a dialog or launch a tool.
class ZvEditButton : public QPushButton
{
    Q_OBJECT

public:
    using Rows = std::vector<std::pair<QString, QIcon>>;

    // An empty text shows nothing, not even "...", until setItems runs.
    explicit ZvEditButton(const QString& text = QString(), QWidget* parent = nullptr);

    void setItems(const Rows& rows);

    QSize sizeHint() const override;
};

} // namespace norda::config_toolkit::paramview

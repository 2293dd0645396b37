#include "gui/paramview/editbutton.h"

#include <QGridLayout>
#include <QLabel>

namespace norda::config_toolkit::paramview {

namespace {

constexpr int kIconColumn = 0;
constexpr int kTextColumn = 1;
constexpr int kEllipsisColumn = 2;

// A fresh grid for every set of rows: a grid never forgets a row it once
// had, so reusing it would keep the span and size of the old rows.
QGridLayout* newRowGrid(QWidget* button)
{
    auto* grid = new QGridLayout(button);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setColumnStretch(kEllipsisColumn, 100);
    return grid;
}

QLabel* rowLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Row texts are choices from device data: shown as they stand.
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return label;
}

} // namespace

ZvEditButton::ZvEditButton(const QString& text, QWidget* parent)
    : QPushButton(parent)
{
    newRowGrid(this);
    if (!text.isEmpty())
        setItems({{text, QIcon()}});
}

void ZvEditButton::setItems(const Rows& rows)
{
    if (QLayout* old = layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    QGridLayout* grid = newRowGrid(this);

    const Qt::Alignment cellAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    int row = 0;
    for (const auto& [text, icon] : rows) {
        if (!icon.isNull()) {
            QLabel* iconLabel = rowLabel(this);
            iconLabel->setPixmap(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off));
            grid->addWidget(iconLabel, row, kIconColumn, cellAlignment);
        }
        if (!text.isEmpty()) {
            QLabel* textLabel = rowLabel(this);
            textLabel->setText(text);
            grid->addWidget(textLabel, row, kTextColumn, cellAlignment);
        }
        ++row;
    }

    auto* ellipsis = new QLabel(QStringLiteral("..."), this);
    ellipsis->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    grid->addWidget(ellipsis, 0, kEllipsisColumn, qMax(row, 1), 1,
                    Qt::AlignRight | Qt::AlignVCenter);
}

QSize ZvEditButton::sizeHint() const
{
    if (const QLayout* grid = layout())
        return grid->sizeHint();
    return QPushButton::sizeHint();
}

} // namespace norda::config_toolkit::paramview

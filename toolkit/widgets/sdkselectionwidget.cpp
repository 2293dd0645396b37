/*
 * Fills two linked combo boxes, groups and versions, and reports the version chosen in them. Each
 * entry's data tells what it is: a shared pointer for a manifest entry, an identity for a
 * placeholder, nothing for a fixed entry such as "None". populate() sets the mode and the two
 * last-fixed indexes, which the slots then use to tell fixed entries from the rest. A change of
 * group rebuilds the version box before it is reported; a change of version is reported directly.
 */
#include "toolkit/widgets/sdkselectionwidget.h"

#include "ui_SdkSelectionForm.h"

#include <QSignalBlocker>

namespace varentek::lvx::lvxqueryapi {

bool operator==(const std::optional<SdkIdentity> &a, const std::optional<SdkIdentity> &b)
{
    // Settles the cases with an empty side first, so that the line below never dereferences an
    // empty optional.
    if (!a || !b)
        return !a && !b;
    return a->id() == b->id() && a->version() == b->version();
}

} // namespace varentek::lvx::lvxqueryapi

namespace varentek::lvx::shared_toolkit {

namespace {

using lvxqueryapi::SdkGroup;
using lvxqueryapi::SdkIdentity;
using lvxqueryapi::SdkItem;
using GroupPtr = std::shared_ptr<const SdkGroup>;
using ItemPtr = std::shared_ptr<const SdkItem>;
using Identity = std::optional<SdkIdentity>;

bool isPlaceholder(const QVariant &data)
{
    // Placeholders alone store an Identity, so the stored type is enough to tell them; the value
    // is not looked at.
    return data.metaType() == QMetaType::fromType<Identity>();
}

} // namespace

SdkSelectionWidget::SdkSelectionWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::SdkSelectionForm)
{
    ui->setupUi(this);
    connect(ui->sdkGroupComboBox, &QComboBox::currentIndexChanged, this, &SdkSelectionWidget::sdkGroupChanged);
    connect(ui->sdkItemComboBox, &QComboBox::currentIndexChanged, this, &SdkSelectionWidget::sdkItemChanged);
}

SdkSelectionWidget::~SdkSelectionWidget()
{
    delete ui;
}

int SdkSelectionWidget::addVersions(const GroupPtr &group, const Identity &current)
{
    int match = -1;
    for (const ItemPtr &item : group->items()) {
        // Qt selects the first entry added to an empty box, so without a fixed entry the group's
        // first version becomes current here.
        ui->sdkItemComboBox->addItem(item->version().toString(true), QVariant::fromValue(item));
        if (current && item->version().compare(current->version()) == 0)
            match = ui->sdkItemComboBox->count() - 1;
    }
    return match;
}

GroupPtr SdkSelectionWidget::currentGroup() const
{
    // Gives a null pointer for "None" and for a placeholder, whose data is of another type;
    // addVersions() needs a real group.
    return ui->sdkGroupComboBox->currentData().value<GroupPtr>();
}

void SdkSelectionWidget::populate(const Identity &current, const QList<GroupPtr> &groups, int newMode)
{
    QComboBox *groupBox = ui->sdkGroupComboBox;
    QComboBox *itemBox = ui->sdkItemComboBox;
    const QSignalBlocker groupBlocker(groupBox);
    const QSignalBlocker itemBlocker(itemBox);

    mode = newMode;
    groupBox->clear();
    itemBox->clear();
    if (mode == 0)
        groupBox->addItem(tr("None"));
    // 0 when "None" was added, -1 when the box is still empty; an index above it is a group or a
    // placeholder.
    lastFixedGroupIndex = groupBox->currentIndex();

    int currentGroupIndex = -1;
    for (const GroupPtr &group : groups) {
        const bool isCurrent = current && group->id() == current->id();
        // Mode 0 lets every group through, mode 1 the current one alone, other modes none.
        if (mode != 0 && !(mode == 1 && isCurrent))
            continue;
        groupBox->addItem(group->name(), QVariant::fromValue(group));
        if (isCurrent)
            currentGroupIndex = groupBox->count() - 1;
    }
    if (currentGroupIndex >= 0)
        groupBox->setCurrentIndex(currentGroupIndex);

    if (mode == 1)
        itemBox->addItem(tr("None (select to remove SDK)"));
    lastFixedVersionIndex = itemBox->currentIndex();

    if (groupBox->currentIndex() > lastFixedGroupIndex) {
        const int match = addVersions(currentGroup(), current);
        if (match >= 0)
            itemBox->setCurrentIndex(match);
    }

    // Example: the current version is 1.5 and the group has 2.0 and 1.0. The box holds the removal
    // entry, 2.0 and 1.0; nothing matched, so the index is still 0, and the placeholder is added
    // at index 3 and selected.
    if (mode == 1 && current) {
        const QVariant identity = QVariant::fromValue(current);
        if (groupBox->currentIndex() <= lastFixedGroupIndex) {
            groupBox->addItem(tr("%1 (SDK not in the manifest)").arg(current->id()), identity);
            groupBox->setCurrentIndex(groupBox->count() - 1);
            itemBox->addItem(tr("%1 (SDK Version not in the manifest)").arg(current->version().toString(true)),
                             identity);
            itemBox->setCurrentIndex(itemBox->count() - 1);
        } else if (itemBox->currentIndex() <= lastFixedVersionIndex) {
            itemBox->addItem(tr("%1 (SDK Version not in the manifest)").arg(current->version().toString(true)),
                             identity);
            itemBox->setCurrentIndex(itemBox->count() - 1);
        }
    }

    // With fixed entries alone there is nothing to choose: "None" by itself gives a count of 1,
    // which is not above 0 + 1.
    groupBox->setEnabled(mode != 1 && groupBox->count() > lastFixedGroupIndex + 1);
    itemBox->setEnabled(itemBox->count() > lastFixedVersionIndex + 1);
}

void SdkSelectionWidget::sdkGroupChanged(int)
{
    QComboBox *itemBox = ui->sdkItemComboBox;
    ItemPtr chosen;
    {
        // Blocked so that clearing and refilling the box do not reach sdkItemChanged(); the
        // listener gets one signal, sent below once the box is complete.
        const QSignalBlocker itemBlocker(itemBox);
        itemBox->clear();
        lastFixedVersionIndex = itemBox->currentIndex();
        if (ui->sdkGroupComboBox->currentIndex() > lastFixedGroupIndex)
            addVersions(currentGroup(), std::nullopt);
        if (itemBox->currentIndex() > lastFixedVersionIndex)
            chosen = itemBox->currentData().value<ItemPtr>();
    }
    emit sdkSelectionChanged(chosen);
}

void SdkSelectionWidget::sdkItemChanged(int)
{
    QComboBox *itemBox = ui->sdkItemComboBox;
    ItemPtr chosen;
    if (itemBox->currentIndex() > lastFixedVersionIndex) {
        // A placeholder yields a null pointer here, so it is reported like the removal entry.
        chosen = itemBox->currentData().value<ItemPtr>();
        // Only a real version retires the placeholder: removing it while it
        // is itself chosen would switch to another version behind the user's
        // back.
        const int last = itemBox->count() - 1;
        // populate() adds the placeholder last, so checking the last entry suffices. Removing it
        // leaves the chosen index, which is lower, as it was.
        if (mode == 1 && chosen && isPlaceholder(itemBox->itemData(last)))
            itemBox->removeItem(last);
    }
    emit sdkSelectionChanged(chosen);
}

} // namespace varentek::lvx::shared_toolkit

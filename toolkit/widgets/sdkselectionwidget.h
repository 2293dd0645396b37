#pragma once

#include "queryapi/manifestdb/sdkdefinitions.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class SdkSelectionForm;
}

namespace varentek::lvx::lvxqueryapi {

// Equal when both are empty, or both name the same SDK id and version; the
// origin does not count. Combo-box entries compare their data with it.
bool operator==(const std::optional<SdkIdentity> &a, const std::optional<SdkIdentity> &b);

} // namespace varentek::lvx::lvxqueryapi

namespace varentek::lvx::shared_toolkit {

// Chooses the SDK of an application: a group of the manifest in one box, one
// of its versions in the other. Every choice of the user is reported with
// the chosen version, or an empty pointer for none. An SDK or version that
// the manifest does not know shows as a placeholder entry, so that the
// current choice stays visible.
//
// Modes: 0 any SDK or none; 1 the current SDK stays, only its version may
// change or the SDK be removed; anything else lists nothing.
class SdkSelectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SdkSelectionWidget(QWidget *parent = nullptr);
    ~SdkSelectionWidget() override;

    // Rebuilds both boxes and their enabled states; emits nothing.
    void populate(const std::optional<lvxqueryapi::SdkIdentity> &current,
                  const QList<std::shared_ptr<const lvxqueryapi::SdkGroup>> &groups, int mode);

signals:
    void sdkSelectionChanged(std::shared_ptr<const varentek::lvx::lvxqueryapi::SdkItem> sdkItem);

private slots:
    void sdkGroupChanged(int index);
    void sdkItemChanged(int index);

private:
    // Appends the group's versions, newest first; the index of the last one
    // equal to `current`'s version, or -1.
    int addVersions(const std::shared_ptr<const lvxqueryapi::SdkGroup> &group,
                    const std::optional<lvxqueryapi::SdkIdentity> &current);
    std::shared_ptr<const lvxqueryapi::SdkGroup> currentGroup() const;

    Ui::SdkSelectionForm *ui;
    int mode = 0;
    int lastFixedGroupIndex = -1;
    int lastFixedVersionIndex = -1;
};

} // namespace varentek::lvx::shared_toolkit

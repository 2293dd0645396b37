// The software-kit selection: what populate lists per mode and current SDK,
// and what the user's choices report.
#include "queryapi/manifestdb/sdkdefinitions.h"
#include "queryapi/version.h"
#include "toolkit/widgets/sdkselectionwidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using varentek::lvx::lvxqueryapi::ItemKeyPtr;
using varentek::lvx::lvxqueryapi::SdkGroup;
using varentek::lvx::lvxqueryapi::SdkIdentity;
using varentek::lvx::lvxqueryapi::SdkItem;
using varentek::lvx::lvxqueryapi::SdkOrigin;
using varentek::lvx::lvxqueryapi::Version;
using namespace varentek::lvx::shared_toolkit;

namespace {

using GroupPtr = std::shared_ptr<const SdkGroup>;
using ItemPtr = std::shared_ptr<const SdkItem>;
using Identity = std::optional<SdkIdentity>;

// Gives every version of a group the group's own id, which reported() later prints in front of the
// version. The versions are passed in ascending order, while the expected entries start with the
// highest, so the order in the box is not simply the order given here.
GroupPtr sdkGroup(const QString &id, const QString &name, const QStringList &versions)
{
    QList<ItemPtr> items;
    for (const QString &version : versions)
        items.append(std::make_shared<SdkItem>(id, Version(version), QString(), QList<ItemKeyPtr>(), 0, SdkOrigin{}));
    return std::make_shared<SdkGroup>(id, name, QString(), items);
}

// Returns the optional itself, so a table row can hold either this or std::nullopt. The origin
// kind matters only to the comparison test, which passes 1 once to show that it has no influence.
Identity identity(const QString &id, const QString &version, int originKind = 0)
{
    return SdkIdentity(id, Version(version), SdkOrigin{QStringLiteral("origin"), originKind});
}

// The one manifest handed to every populate call. Rows that need something unlisted use kit-z as
// the id or 9.9.9 as the version, so adding either here would change what those rows test.
const QList<GroupPtr> &groups()
{
    static const QList<GroupPtr> list{sdkGroup("kit-a", "Kit A", {"1.0.0", "2.1.0"}),
                                      sdkGroup("kit-b", "Kit B", {"3.0.0"})};
    return list;
}

// Each entry as "text[kind]": - no data, G group, V version, I identity.
QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        // The kind comes from the exact meta type of the stored data. A pointer to a non-const
        // item, for example, is another type and would show as "?", which no expected list
        // contains.
        const QVariant data = box->itemData(i);
        QString kind = "?";
        if (!data.isValid())
            kind = "-";
        else if (data.metaType() == QMetaType::fromType<GroupPtr>())
            kind = "G";
        else if (data.metaType() == QMetaType::fromType<ItemPtr>())
            kind = "V";
        else if (data.metaType() == QMetaType::fromType<Identity>())
            kind = "I";
        texts.append(box->itemText(i) + '[' + kind + ']');
        // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
        // returns a value. It runs for each entry of every box passed in.
        EXPECT_TRUE(box->itemIcon(i).isNull());
    }
    return texts;
}

// The reported versions as text, "null" for an empty pointer.
QStringList reported(const QSignalSpy &spy)
{
    QStringList texts;
    // Each element is one emission, so the result keeps the order and the number of reports, for
    // example "kit-a 2.1.0" followed by "null". The signal's first argument is the chosen item.
    for (const QList<QVariant> &arguments : spy) {
        const ItemPtr item = arguments.at(0).value<ItemPtr>();
        texts.append(item ? item->id() + ' ' + item->version().toString(true) : QStringLiteral("null"));
    }
    return texts;
}

struct Boxes
{
    QComboBox *group;
    QComboBox *version;
};

// Looks the boxes up by object name, so renaming them in the form breaks these tests. The widget
// owns both boxes, and the pointers are valid only as long as it lives.
Boxes boxesOf(SdkSelectionWidget &widget)
{
    return {widget.findChild<QComboBox *>("sdkGroupComboBox"), widget.findChild<QComboBox *>("sdkItemComboBox")};
}

TEST(ToolkitSdkSelection, FormHasItsFixedTexts)
{
    SdkSelectionWidget widget;
    EXPECT_EQ(widget.objectName(), "SdkSelectionForm");
    EXPECT_EQ(widget.windowTitle(), "Form");
    EXPECT_EQ(widget.findChild<QLabel *>("label")->text(), "SDK:");
    EXPECT_EQ(widget.findChild<QLabel *>("label_2")->text(), "SDK Version:");
    const Boxes boxes = boxesOf(widget);
    // Stops here if a box was not found, since the lines below dereference both pointers.
    ASSERT_TRUE(boxes.group && boxes.version);
    // Counts cannot be negative, so a sum of 0 means that both boxes are empty before the first
    // populate.
    EXPECT_EQ(boxes.group->count() + boxes.version->count(), 0);
    EXPECT_TRUE(boxes.group->isEnabled() && boxes.version->isEnabled());
}

TEST(ToolkitSdkSelection, PopulateListsByModeAndCurrentSdkWithoutSignals)
{
    const QString removeSdk = "None (select to remove SDK)[-]";
    // Mode 0 offers all groups below "None" and falls back to the first version when the current
    // one is unlisted. Mode 1 pins the group box to the current SDK, adds the removal entry and
    // appends a placeholder for an unlisted version: for kit-a 9.9.9 the entries are removal 0,
    // 2.1.0 at 1, 1.0.0 at 2 and the placeholder at 3, so index 3 is current. Mode 7 stands for a
    // value that is neither and leaves both boxes empty and disabled.
    struct Case
    {
        const char *name;
        int mode;
        Identity current;
        QStringList groupEntries;
        // An index of -1 is what QComboBox reports when nothing is current, as in an empty box.
        int groupCurrent;
        bool groupEnabled;
        QStringList versionEntries;
        int versionCurrent;
        bool versionEnabled;
    } cases[] = {
        {"mode 0, current listed", 0, identity("kit-a", "1.0.0"), {"None[-]", "Kit A[G]", "Kit B[G]"}, 1, true,
         {"2.1.0[V]", "1.0.0[V]"}, 1, true},
        {"mode 0, version unlisted", 0, identity("kit-a", "9.9.9"), {"None[-]", "Kit A[G]", "Kit B[G]"}, 1, true,
         {"2.1.0[V]", "1.0.0[V]"}, 0, true},
        {"mode 0, group unlisted", 0, identity("kit-z", "1.0.0"), {"None[-]", "Kit A[G]", "Kit B[G]"}, 0, true, {},
         -1, false},
        {"mode 0, no current", 0, std::nullopt, {"None[-]", "Kit A[G]", "Kit B[G]"}, 0, true, {}, -1, false},
        {"mode 1, current listed", 1, identity("kit-a", "1.0.0"), {"Kit A[G]"}, 0, false,
         {removeSdk, "2.1.0[V]", "1.0.0[V]"}, 2, true},
        {"mode 1, version unlisted", 1, identity("kit-a", "9.9.9"), {"Kit A[G]"}, 0, false,
         {removeSdk, "2.1.0[V]", "1.0.0[V]", "9.9.9 (SDK Version not in the manifest)[I]"}, 3, true},
        {"mode 1, group unlisted", 1, identity("kit-z", "1.0"), {"kit-z (SDK not in the manifest)[I]"}, 0, false,
         {removeSdk, "1.0 (SDK Version not in the manifest)[I]"}, 1, true},
        {"mode 1, no current", 1, std::nullopt, {}, -1, false, {removeSdk}, 0, false},
        {"mode 7, current listed", 7, identity("kit-a", "1.0.0"), {}, -1, false, {}, -1, false},
        {"mode 7, version unlisted", 7, identity("kit-a", "9.9.9"), {}, -1, false, {}, -1, false},
        {"mode 7, group unlisted", 7, identity("kit-z", "1.0.0"), {}, -1, false, {}, -1, false},
        {"mode 7, no current", 7, std::nullopt, {}, -1, false, {}, -1, false},
    };
    // One widget for every row: each population rebuilds from scratch.
    SdkSelectionWidget widget;
    const Boxes boxes = boxesOf(widget);
    // Attached before the first populate, so the final count of 0 covers all rows.
    QSignalSpy spy(&widget, &SdkSelectionWidget::sdkSelectionChanged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        widget.populate(c.current, groups(), c.mode);
        EXPECT_EQ(entries(boxes.group), c.groupEntries);
        EXPECT_EQ(boxes.group->currentIndex(), c.groupCurrent);
        EXPECT_EQ(boxes.group->isEnabled(), c.groupEnabled);
        EXPECT_EQ(entries(boxes.version), c.versionEntries);
        EXPECT_EQ(boxes.version->currentIndex(), c.versionCurrent);
        EXPECT_EQ(boxes.version->isEnabled(), c.versionEnabled);
        // Only the rows whose current version is a placeholder get past this condition. The
        // placeholder must carry the identity that was passed in, not just its text.
        if (boxes.version->currentIndex() >= 0
            && boxes.version->currentData().metaType() == QMetaType::fromType<Identity>()) {
            EXPECT_TRUE(boxes.version->currentData().value<Identity>() == c.current);
        }
    }
    EXPECT_EQ(spy.count(), 0);
}

TEST(ToolkitSdkSelection, UserChoicesReportTheChosenVersion)
{
    // The unscoped names GroupBox and VersionBox let the key lists below stay short.
    enum Box { GroupBox, VersionBox };
    struct Key
    {
        Box box;
        Qt::Key key;
    };
    struct Case
    {
        const char *name;
        int mode;
        Identity current;
        // Down moves one entry on and Up one entry back, starting from what populate selected. For
        // kit-a 9.9.9 in mode 1 the placeholder at index 3 is current, so one Up lands on 1.0.0 at
        // index 2.
        QList<Key> keys;
        QStringList reported;
        // The entries after the last key. Choosing 1.0.0 drops the placeholder, while choosing the
        // removal entry keeps it, so that a following Down can return to it and report null again.
        QStringList versionEntries;
        // Choosing a group in mode 0 fills the version box but does not enable it; it stays as
        // populate left it without a current SDK.
        bool versionEnabled;
    } cases[] = {
        {"mode 0, a group gives its highest version", 0, std::nullopt, {{GroupBox, Qt::Key_Down}},
         {"kit-a 2.1.0"}, {"2.1.0[V]", "1.0.0[V]"}, false},
        {"mode 0, back to None", 0, std::nullopt, {{GroupBox, Qt::Key_Down}, {GroupBox, Qt::Key_Up}},
         {"kit-a 2.1.0", "null"}, {}, false},
        {"mode 0, another version", 0, identity("kit-a", "2.1.0"), {{VersionBox, Qt::Key_Down}}, {"kit-a 1.0.0"},
         {"2.1.0[V]", "1.0.0[V]"}, true},
        {"mode 1, another version, then removing the SDK", 1, identity("kit-a", "1.0.0"),
         {{VersionBox, Qt::Key_Up}, {VersionBox, Qt::Key_Up}}, {"kit-a 2.1.0", "null"},
         {"None (select to remove SDK)[-]", "2.1.0[V]", "1.0.0[V]"}, true},
        {"mode 1, a real version retires the placeholder", 1, identity("kit-a", "9.9.9"),
         {{VersionBox, Qt::Key_Up}}, {"kit-a 1.0.0"}, {"None (select to remove SDK)[-]", "2.1.0[V]", "1.0.0[V]"},
         true},
        {"mode 1, choosing the placeholder again keeps it", 1, identity("kit-z", "1.0"),
         {{VersionBox, Qt::Key_Up}, {VersionBox, Qt::Key_Down}}, {"null", "null"},
         {"None (select to remove SDK)[-]", "1.0 (SDK Version not in the manifest)[I]"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new widget per row, because the keys act on the selection left by earlier ones.
        SdkSelectionWidget widget;
        const Boxes boxes = boxesOf(widget);
        widget.populate(c.current, groups(), c.mode);
        // Created after populate, so the spy records only what the keys cause.
        QSignalSpy spy(&widget, &SdkSelectionWidget::sdkSelectionChanged);
        for (const Key &key : c.keys)
            QTest::keyClick(key.box == GroupBox ? boxes.group : boxes.version, key.key);
        EXPECT_EQ(reported(spy), c.reported);
        EXPECT_EQ(entries(boxes.version), c.versionEntries);
        EXPECT_EQ(boxes.version->isEnabled(), c.versionEnabled);
    }
}

TEST(ToolkitSdkSelection, QueuedSelectionDeliversThePointer)
{
    SdkSelectionWidget widget;
    widget.populate(std::nullopt, groups(), 0);
    QList<ItemPtr> delivered;
    // Declared after the list that the slot appends to, so it is destroyed first and its
    // connection ends before the list goes.
    QObject receiver;
    QObject::connect(&widget, &SdkSelectionWidget::sdkSelectionChanged, &receiver,
                     [&](const ItemPtr &item) { delivered.append(item); }, Qt::QueuedConnection);
    const Boxes boxes = boxesOf(widget);
    QTest::keyClick(boxes.group, Qt::Key_Down);
    QTest::keyClick(boxes.group, Qt::Key_Up);
    // A queued connection only posts an event, so nothing may arrive before the event loop turns.
    EXPECT_TRUE(delivered.isEmpty());
    QCoreApplication::processEvents();
    // Must be fatal, since the checks below index both elements. The second is the return to
    // "None", which shows that a null pointer also survives the queue.
    ASSERT_EQ(delivered.size(), 2);
    ASSERT_TRUE(delivered[0]);
    EXPECT_EQ(delivered[0]->version().toString(true), "2.1.0");
    EXPECT_FALSE(delivered[1]);
}

TEST(ToolkitSdkSelection, IdentitiesCompareByIdAndVersion)
{
    struct Case
    {
        const char *name;
        Identity a;
        Identity b;
        bool equal;
    } cases[] = {
        {"both empty", std::nullopt, std::nullopt, true},
        {"one empty", identity("kit-a", "1.0"), std::nullopt, false},
        {"origin ignored", identity("kit-a", "1.0", 0), identity("kit-a", "1.0", 1), true},
        {"versions compare by value", identity("kit-a", "1.0"), identity("kit-a", "1.0.0"), true},
        {"other version", identity("kit-a", "1.0"), identity("kit-a", "1.1"), false},
        {"other id", identity("kit-a", "1.0"), identity("kit-b", "1.0"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares through QVariant, the form in which the boxes hold identities. An empty
        // optional still makes a valid variant, so two empty ones compare equal, and 1.0 equals
        // 1.0.0 because versions are not compared as text.
        EXPECT_EQ(QVariant::fromValue(c.a) == QVariant::fromValue(c.b), c.equal);
    }
}

} // namespace

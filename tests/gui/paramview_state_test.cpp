// The parameter view's saved view state, its filter, the name cells' tool
// tips and the go-to buttons with their dialog.
#include "foundation/records/noticeset.h"
#include "gui/paramview/conditionalwidget.h"
#include "gui/paramview/gotodialog.h"
#include "gui/paramview/paramtreewidget.h"
#include "gui/paramview/paramviewwidget.h"
#include "gui/paramview/richtext.h"
#include "gui/shellwidgets/filterbox.h"
#include "shell/imageresources.h"
#include "support/gui/windowwait.h"
#include "tests/gui/iconimages.h"
#include "tests/support/gui/modalresponder.h"
#include "tests/support/gui/paramviewfixtures.h"
#include "toolkit/widgets/richtextresources.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMetaType>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::paramview;
using namespace lvxtest::paramview;
using varentek::lvx::shared_toolkit::rebuiltOutsideRichText;

namespace paramviewstate {

// Builds new parameters from the specs in their given order. Since the specs stay untouched, a
// test can change one and build again, as an owner does after a commit.
std::vector<LvxParamView> buildParams(const std::vector<ParamSpec>& specs)
{
    std::vector<LvxParamView> params;
    for (const ParamSpec& spec : specs)
        params.push_back(spec.build());
    return params;
}

// Takes the spec by value, so the caller's own spec keeps its groups. The names run from the
// outermost group inwards.
ParamSpec inGroups(ParamSpec spec, QStringList groups)
{
    spec.groups = std::move(groups);
    return spec;
}

// The row of a group path ("General.Clock").
QTreeWidgetItem* groupRow(const QTreeWidget* tree, const QString& path)
{
    // The iterator only accepts a non-const tree. The row found is returned non-const as well,
    // since the tests expand and collapse it.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        QStringList texts;
        // Walks from the row up to the top level and puts each name in front, so "Clock" below
        // "General" gives "General.Clock".
        for (const QTreeWidgetItem* item = *it; item; item = item->parent())
            texts.prepend(item->text(0));
        // The check for a group keeps a parameter row with the same text from being taken for one.
        if (isGroupItem(*it) && texts.join('.') == path)
            return *it;
    }
    // Null if there is no such group. The tests use the result without a check, so a path must
    // match the parameters shown.
    return nullptr;
}

// Ids of the rows that are not hidden; group rows by their name.
QStringList shownRows(const QTreeWidget* tree)
{
    // isHidden() tells only about the row's own flag. Rows below a collapsed group therefore still
    // count as shown, and the result follows the tree's order.
    QStringList rows;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        if (!(*it)->isHidden())
            rows << (isGroupItem(*it) ? (*it)->text(0) : (*it)->data(0, Qt::UserRole).toString());
    }
    return rows;
}

ZvConditionalWidget<ZvTreeWidget>* treePage(const ZvParamViewWidget& view)
{
    // The cast is not checked at run time: conditionalTree() has to be exactly this kind of
    // widget.
    return static_cast<ZvConditionalWidget<ZvTreeWidget>*>(view.conditionalTree());
}

// Widgets handed to deleteLater() are not reliably removed by processEvents() outside a running
// event loop, so their deletion is requested by name. The second round catches those given up
// while the events in between were handled.
void settleEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Switches the development category on for one scope. The rules apply to the whole process, so the
// destructor replaces them even when an ASSERT leaves the test early. It does not bring back
// earlier rules, so two of these must not be nested.
class DevModeOn
{
public:
    DevModeOn() { QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true")); }
    ~DevModeOn() { QLoggingCategory::setFilterRules(QString()); }
};

// Each test keeps its view state under its own application name, in the
// temporary HOME of the test program.
class ParamViewStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The names come before the clearing, because settings() looks them up on each call and
        // would otherwise open the store of the previous test.
        QCoreApplication::setOrganizationName(QStringLiteral("lvx-tests"));
        QCoreApplication::setApplicationName(
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removes what an earlier run of the same test may have left behind.
        settings().clear();
    }

    // A new object for each access. QSettings objects with the same names share their values
    // within a process, so the tests see at once what a view has written, and the reverse.
    static QSettings settings()
    {
        return QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    }
    // Reads below the prefix that the view uses for its own keys. A key never written gives an
    // invalid variant.
    static QVariant stored(const char* key)
    {
        return settings().value(QStringLiteral("ZvParamViewWidget/") + QLatin1String(key));
    }
    static void store(const char* key, const QVariant& value)
    {
        settings().setValue(QStringLiteral("ZvParamViewWidget/") + QLatin1String(key), value);
    }

    // Shows the specs for a fixed device and lets the item's id vary, so a test can tell a rebuild
    // of the same item from a change to another one.
    static void show(ZvParamViewWidget& view, const std::vector<ParamSpec>& specs, const QString& id = "item")
    {
        view.showParameters("dev", id, "Item", true, buildParams(specs), false);
    }
};

std::vector<ParamSpec> stateParams()
{
    // An invisible parameter without a group of its own; it is the reason why the development
    // group turns up in the expected lists.
    ParamSpec hiddenOne = stringParam("hidden", "h");
    hiddenOne.visible = false;
    // "General" holds both a nested group and a parameter of its own, so paths of one and of two
    // levels are covered.
    return {inGroups(stringParam("clk", "1"), {"General", "Clock"}), inGroups(stringParam("name", "n"), {"General"}),
            inGroups(stringParam("pin", "p"), {"Pins"}), hiddenOne};
}

// View state.

TEST_F(ParamViewStateTest, CollapsedGroupsSurviveANewViewAndTheCurrentRowARebuild)
{
    // Must exist before the first view is filled and outlive the second one.
    DevModeOn devMode;
    {
        // The inner block destroys the first view before the second is made, so the second can
        // learn about the groups only from the settings.
        ZvParamViewWidget first;
        show(first, stateParams(), "item1");
        ASSERT_TRUE(first.selectParamItem("pin"));
        // Collapsing one row writes the settings at once; no rebuild or closing is needed.
        groupRow(first.tree(), "General.Clock")->setExpanded(false);
        // The list follows the tree's order. The development group is in it although the test did
        // not collapse it.
        EXPECT_EQ(stored("collapsedGroups").toStringList(),
                  (QStringList{"General.Clock", "NON-VISIBLE PARAMS [Dev Mode]"}));
        EXPECT_EQ(stored("currentSelection").toString(), "pin");
        // Showing the item again replaces the rows, so the current one has to be found again by
        // its id.
        show(first, stateParams(), "item1");
        EXPECT_EQ(first.currentParam().id(), "pin");
    }
    // Another item with the same groups, as after a restart.
    ZvParamViewWidget second;
    // The collapsed groups are kept by path and not by item, so they also apply to an item with
    // another id.
    show(second, stateParams(), "item2");
    EXPECT_FALSE(groupRow(second.tree(), "General.Clock")->isExpanded());
    // Groups that are not in the saved list come up expanded, even "General" with its collapsed
    // child.
    EXPECT_TRUE(groupRow(second.tree(), "General")->isExpanded());
    EXPECT_TRUE(groupRow(second.tree(), "Pins")->isExpanded());
    EXPECT_FALSE(groupRow(second.tree(), "NON-VISIBLE PARAMS [Dev Mode]")->isExpanded());
}

TEST_F(ParamViewStateTest, AViewThatNeverRestoredKeepsTheSavedGroups)
{
    // Stored before the view exists, as if by an earlier session.
    store("collapsedGroups", QStringList{"Pins"});
    ZvParamViewWidget view;
    show(view, stateParams());
    // The first showing has nothing of its own to save yet. Had it saved, the list would have lost
    // "Pins" or gained the development group.
    EXPECT_EQ(stored("collapsedGroups").toStringList(), QStringList{"Pins"});
    EXPECT_FALSE(groupRow(view.tree(), "Pins")->isExpanded());
    // Rebuilding saves first; now the state may be written.
    show(view, stateParams());
    EXPECT_EQ(stored("collapsedGroups").toStringList(), (QStringList{"Pins", "NON-VISIBLE PARAMS [Dev Mode]"}));
}

TEST_F(ParamViewStateTest, AViewThatNeverRestoredKeepsTheSavedSelection)
{
    // The same rule for the current row: an empty view must not overwrite the id before it has
    // used it.
    store("currentSelection", "pin");
    ZvParamViewWidget view;
    show(view, stateParams());
    EXPECT_EQ(stored("currentSelection").toString(), "pin");
    EXPECT_EQ(view.currentParam().id(), "pin");
    // Once restored, showing again writes the current row back.
    ASSERT_TRUE(view.selectParamItem("clk"));
    show(view, stateParams());
    EXPECT_EQ(stored("currentSelection").toString(), "clk");
    EXPECT_EQ(view.currentParam().id(), "clk");
}

TEST_F(ParamViewStateTest, WhatWritesTheCollapsedGroups)
{
    ZvParamViewWidget view;
    show(view, stateParams());
    // Written behind the view's back after it was filled. No row matches "Gone.Group", so the
    // entry lasts just until the view next writes the list.
    store("collapsedGroups", QStringList{"Gone.Group", "Pins"});

    view.collapseAllAction()->trigger();
    EXPECT_EQ(stored("collapsedGroups").toStringList(), (QStringList{"Gone.Group", "Pins"}))
        << "the tool bar's Collapse All saves nothing";

    // Expanding everything first undoes the Collapse All, so the list written next no longer
    // contains "General" or "General.Clock".
    view.expandAllAction()->trigger();
    groupRow(view.tree(), "Pins")->setExpanded(false);
    EXPECT_EQ(stored("collapsedGroups").toStringList(), (QStringList{"Pins", "NON-VISIBLE PARAMS [Dev Mode]"}))
        << "a single row's collapse saves, and the stale path is gone";

    // Called by name through the meta object, which fails if the method is renamed or can no
    // longer be invoked. Unlike the tool bar's action, this one does save.
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "collapseAll"));
    // The whole list in tree order, with each parent ahead of its nested group.
    EXPECT_EQ(stored("collapsedGroups").toStringList(),
              (QStringList{"General", "General.Clock", "Pins", "NON-VISIBLE PARAMS [Dev Mode]"}));
}

// Filter.

class ParamViewFilterTest : public ParamViewStateTest
{
protected:
    void SetUp() override
    {
        // The base class goes first: the settings must be this test's own and empty before the
        // view is filled and restores from them.
        ParamViewStateTest::SetUp();
        // A second signal made without the choices helper. The filter cases use the pair to show
        // that "UNASSIGNED" finds the one and not the other.
        ParamSpec plainSignal = paramSpec("sigplain", LvxParamView::Signal, "x");
        show(view, {inGroups(choiceParam("sig", LvxParamView::Signal, "a"), {"Pins"}),
                    inGroups(plainSignal, {"Pins"}),
                    inGroups(stringParam("clk", "hfxo-crystal"), {"General"}),
                    inGroups(stringParam("other", "v"), {"General"}),
                    inGroups(stringParam("t1", "1"), {"Timers"})});
    }

    // The text must not be empty, since its first character decides how it is entered. A failed
    // ASSERT leaves only this helper, not the calling test.
    void typeFilter(const QString& text)
    {
        QLineEdit* edit = view.findChild<QLineEdit*>("TEST_FILTER");
        ASSERT_NE(edit, nullptr);
        // Typing adds to what is there, so the previous case's text has to go first.
        edit->clear();
        // Control characters arrive by pasting, not by typing.
        if (text.front().isPrint())
            QTest::keyClicks(edit, text);
        else
            edit->setText(text);
    }

    // Members are constructed before SetUp runs, which is why the view is filled there and not on
    // construction.
    ZvParamViewWidget view;
};

TEST_F(ParamViewFilterTest, FilterShowsMatchingRowsAndTheirGroups)
{
    const QStringList everything{"Pins", "sig", "sigplain", "General", "clk", "other", "Timers", "t1"};
    // Checks the unfiltered tree first; otherwise a row that was missing from the start would look
    // like one that was filtered out.
    ASSERT_EQ(shownRows(view.tree()), everything);
    struct Case
    {
        QString filter;
        QStringList shown;
        bool treePage;
    };
    // "Timers" names a group only and finds nothing: a group stays visible because of a matching
    // row inside it, not because of its own name. "crystal" shows that a part from the middle of a
    // value is enough.
    const Case cases[] = {
        {"UNASSIGNED", {"Pins", "sig"}, true},
        {"crystal", {"General", "clk"}, true},
        {"Timers", {}, false},
        {"nothing like it", {}, false},
        {QString(QChar(0x1F)), {}, false}, // no single text holds it
        {"hfxo-crystal", {"General", "clk"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        typeFilter(c.filter);
        // When nothing matches, the groups are hidden too and the list is empty.
        EXPECT_EQ(shownRows(view.tree()), c.shown);
        // Without a match the message takes the place of the tree; the last case makes sure that
        // the tree comes back.
        EXPECT_EQ(treePage(view)->widgetShown(), c.treePage);
    }
    EXPECT_EQ(treePage(view)->messageLabel()->text(), "No results found.");

    // The button must empty the field and also undo the filtering, which the next three checks
    // look at separately.
    view.findChild<QToolButton*>("TEST_CLEAR_BUTTON")->click();
    EXPECT_TRUE(view.filterBox()->lineEdit()->text().isEmpty());
    EXPECT_EQ(shownRows(view.tree()), everything);
    EXPECT_TRUE(treePage(view)->widgetShown());
}

// Ids of the parameter rows whose value editor is on screen.
QStringList rowsWithEditorShown(const QTreeWidget* tree)
{
    QStringList rows;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        // Value editors sit in the second column. Group rows have none and are skipped here.
        const QWidget* editor = tree->itemWidget(*it, 1);
        // isVisible() also needs every parent to be visible, so the list stays empty unless the
        // view itself has been shown.
        if (editor && editor->isVisible())
            rows << (*it)->data(0, Qt::UserRole).toString();
    }
    return rows;
}

// Nested groups, and the development group, which the build moves to the
// end and sorts: the filter hides exactly the rows that do not match, their
// editors with them, and clearing it brings all back.
TEST_F(ParamViewStateTest, FilterHidesTheRightRowsAndTheirEditors)
{
    DevModeOn devMode;
    ParamSpec zeta = stringParam("zeta", "z-value");
    zeta.visible = false;
    ParamSpec alpha = stringParam("alpha", "a-value");
    alpha.visible = false;
    ZvParamViewWidget view;
    // zeta comes first and alpha in the middle, so neither is given where it ends up. A filter
    // that relied on the order of the input would hide the wrong rows.
    show(view, {zeta, inGroups(stringParam("clk", "hfxo"), {"General", "Clock"}),
                inGroups(stringParam("name", "n"), {"General"}), alpha,
                inGroups(choiceParam("sig", LvxParamView::Signal, "a"), {"Pins"}),
                inGroups(stringParam("pin", "p"), {"Pins"})});
    view.resize(400, 600);
    // The view has to be on screen here, unlike in the other filter test, because the editors'
    // visibility is checked.
    view.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&view));
    settleEvents();
    const QString devGroup = "NON-VISIBLE PARAMS [Dev Mode]";
    // The two invisible parameters stand at the end, alpha before zeta, whatever their place in
    // the input.
    const QStringList everything{"General", "Clock", "clk", "name", "Pins", "sig", "pin", devGroup, "alpha", "zeta"};
    const QStringList everyEditor{"clk", "name", "sig", "pin", "alpha", "zeta"};
    ASSERT_EQ(shownRows(view.tree()), everything);
    ASSERT_EQ(rowsWithEditorShown(view.tree()), everyEditor);

    struct Case
    {
        QString filter;
        QStringList shown;
    };
    // "a-value" and "z-value" tell the two sorted rows apart, and "-value" finds both. "hfxo"
    // matches two levels down, so both groups above it have to stay.
    const Case cases[] = {
        {"hfxo", {"General", "Clock", "clk"}},
        {"a-value", {devGroup, "alpha"}},
        {"z-value", {devGroup, "zeta"}},
        {"UNASSIGNED", {"Pins", "sig"}},
        {"-value", {devGroup, "alpha", "zeta"}},
    };
    QLineEdit* edit = view.findChild<QLineEdit*>("TEST_FILTER");
    ASSERT_NE(edit, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        edit->clear();
        QTest::keyClicks(edit, c.filter);
        settleEvents();
        const QStringList shown = shownRows(view.tree());
        EXPECT_EQ(shown, c.shown);
        // The expected editors come from the rows actually shown, in tree order. If the rows
        // themselves are wrong, the check above reports that on its own.
        QStringList shownEditors;
        for (const QString& row : everyEditor) {
            if (shown.contains(row))
                shownEditors << row;
        }
        EXPECT_EQ(rowsWithEditorShown(view.tree()), shownEditors);
    }

    view.findChild<QToolButton*>("TEST_CLEAR_BUTTON")->click();
    settleEvents();
    // After clearing, both rows and editors must be back; a row could return without its editor.
    EXPECT_EQ(shownRows(view.tree()), everything);
    EXPECT_EQ(rowsWithEditorShown(view.tree()), everyEditor);
}

// Tool tips.

struct ToolTipCase
{
    const char* name;
    ParamSpec spec;
    bool withNotices;
    QString tip; // before toRichText; empty for none
    int icon;    // 0 none, 1 help, 2 the first notice's type
};

TEST_F(ParamViewStateTest, NameCellToolTips)
{
    // The place holder takes the text that the tip would have without this remark.
    const QString unreferenced =
        "<p>%1</p><p>This parameter is never visible, is not an exposed member, and has not yet been referenced "
        "during an expression evaluation. It is possible that it is unused and can be removed or that its use is "
        "conditional and the condition under which it is used has not yet occurred. Note: Saving the design will "
        "ensure all expressions have been evaluated and the UI has been refreshed.</p>";
    ParamSpec rangeEditable = rangeParam("r1", "3");
    ParamSpec rangeLocked = rangeParam("r2", "3");
    // A range that cannot be edited gets no hint about its valid values.
    rangeLocked.editable = false;
    ParamSpec described = stringParam("s1", "v");
    // Contains blanks at both ends, a lone percent sign and something that looks like a place
    // holder. The blanks are trimmed, and the rest must come through unchanged however the tip is
    // put together.
    described.desc = "  Says 100% what %2 does.  ";
    ParamSpec unreferencedRange = rangeParam("r3", "3");
    // Set to false on purpose. Specs that leave this field alone get no remark, and neither does
    // one set to true.
    unreferencedRange.referenced = false;
    ParamSpec rangeDescribed = rangeParam("r4", "3");
    // If the description were filled in before the range values, its %2 would swallow one of them.
    rangeDescribed.desc = "Up to %2 of it.";
    ParamSpec referenced = stringParam("s2", "v");
    referenced.referenced = true;
    const ZvNoticeSet notices = sevenNotices();
    // Without a description, the range text follows an empty paragraph. Notices go in front of the
    // description, and their icon replaces the help icon.
    const ToolTipCase cases[] = {
        {"range editable", rangeEditable, false, "<p></p><p>Valid range: 0 Hz-255 Hz Step: 0.5 Hz.</p>", 1},
        {"range not editable", rangeLocked, false, "", 0},
        {"range with a place holder in its description", rangeDescribed, false,
         "<p>Up to %2 of it.</p><p>Valid range: 0 Hz-255 Hz Step: 0.5 Hz.</p>", 1},
        {"description", described, false, "Says 100% what %2 does.", 1},
        {"unreferenced range", unreferencedRange, false,
         unreferenced.arg("<p></p><p>Valid range: 0 Hz-255 Hz Step: 0.5 Hz.</p>"), 1},
        {"referenced", referenced, false, "", 0},
        {"nothing", stringParam("s3", "v"), false, "", 0},
        {"notices", described, true, notices.toHtml(5) + "Says 100% what %2 does.", 2},
        {"notices alone", stringParam("s3", "v"), true, notices.toHtml(5), 2},
    };
    for (const ToolTipCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZvParamViewWidget view;
        show(view, {c.spec});
        // Notices are added after the parameters are shown, since the row is looked up by its id.
        if (c.withNotices)
            view.updateToolTip(c.spec.id, notices);
        const QTreeWidgetItem* row = view.findItem(c.spec.id);
        ASSERT_NE(row, nullptr);
        const QVariant tip = row->data(0, Qt::ToolTipRole);
        const QVariant icon = row->data(0, Qt::DecorationRole);
        if (c.tip.isEmpty()) {
            // No tip means that the role holds nothing at all, which is more than an empty text.
            EXPECT_FALSE(tip.isValid());
        } else {
            // As the row shows it: rebuilt, for it holds descriptions from outside.
            EXPECT_EQ(tip.toString(), rebuiltOutsideRichText(toRichText(c.tip), Qt::RichText));
        }
        if (c.icon == 0) {
            EXPECT_FALSE(icon.isValid());
        } else {
            // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and their
            // images compared.
            const QIcon expected = c.icon == 1 ? themedIcon("vrk-help", ":/images/help") : errorNoticeType().icon();
            EXPECT_EQ(lvx::testing::iconImage(icon.value<QIcon>(), 16), lvx::testing::iconImage(expected, 16));
        }
    }
    // The summary lists five notices and says that more exist.
    const QString summary = notices.toHtml(5);
    EXPECT_TRUE(summary.contains("warning 1"));
    EXPECT_FALSE(summary.contains("warning 2"));
    EXPECT_NE(summary, notices.toHtml(-1));
}

TEST_F(ParamViewStateTest, ToolTipsAskTheLookupForEveryParameterRow)
{
    ZvParamViewWidget view;
    // One parameter inside a group and one at the top level, so the walk over the rows has to go
    // into groups.
    show(view, {inGroups(stringParam("a", "1"), {"G"}), stringParam("b", "2")});
    const ZvNoticeSet notices = sevenNotices();
    QStringList asked;
    view.updateToolTips([&](const QString& deviceId, const QString& infoId, const QString& paramId) {
        asked << deviceId + "|" + infoId + "|" + paramId;
        // The view gets a pointer to the local set, which outlives the call to updateToolTips().
        return &notices;
    });
    // One question for each parameter, in tree order, with the ids of device, item and parameter.
    EXPECT_EQ(asked, (QStringList{"dev|item|a", "dev|item|b"}));
    EXPECT_EQ(view.findItem("b")->data(0, Qt::ToolTipRole).toString(),
              rebuiltOutsideRichText(toRichText(notices.toHtml(5)), Qt::RichText));
    // The group row is not asked about and gets no tip, even though the row inside it has one.
    EXPECT_FALSE(groupRow(view.tree(), "G")->data(0, Qt::ToolTipRole).isValid());
}

TEST(ParamViewNumbers, FormatParamNumber)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // No needless decimals, but 100 keeps its zeros, so trailing zeros may be dropped only after a
    // decimal point. A value too small for the shown digits becomes "0" and not an exponent.
    const Case cases[] = {{12.5, "12.5"}, {3, "3"}, {0, "0"}, {100, "100"}, {-0.25, "-0.25"}, {0.0000001, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZvParamViewWidget::formatParamNumber(c.value), c.text);
    }
}

// Go-to navigation.

QStringList listTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Gives each target a text made from its three ids. The empty text for "blank" marks a target that
// must not be offered.
QString targetName(const QString& deviceId, const QString& locationId, const QString& paramId)
{
    if (locationId == "blank")
        return {};
    return QString("To %1 %2 %3").arg(deviceId, locationId, paramId);
}

// The unnamed target comes first, so the result holds count + 1 entries and is not empty even for
// 0. An entry paired with the wrong target after the dropping would go to a wrong place and show
// up in the log.
std::vector<LvxGotoLocation> targetsOf(int count)
{
    std::vector<LvxGotoLocation> targets{{"blank", "pb"}}; // dropped: no text
    for (int i = 1; i <= count; ++i)
        targets.push_back({QString("L%1").arg(i), QString("P%1").arg(i)});
    return targets;
}

// One button press from start to end: what the parameter offers, what the user does in the dialog
// and what the owner is told. The row in pick counts all entries, filtered out or not.
struct GotoCase
{
    const char* name;
    ParamSpec spec;
    int targets;
    bool personalityNames;
    QStringList entries; // empty: no dialog
    QString filter;
    int pick;     // the row made current; -1 keeps the first
    bool accept;
    QStringList log;
};

ParamSpec gotoSpec(ParamSpec spec, bool editable = true)
{
    spec.editable = editable;
    return spec;
}

TEST_F(ParamViewStateTest, GotoButtonsByKindAndTargets)
{
    const ParamSpec generic = stringParam("g", "v");
    const ParamSpec block = choiceParam("blk", LvxParamView::Block, "b");
    // The value is the word AUTOPLACED with the location right behind it; only "loc9" goes to the
    // handler and into the entry.
    const ParamSpec placement = paramSpec("pl", LvxParamView::Placement, "AUTOPLACEDloc9");
    // With nothing behind the word, the location is empty, but the button still works and reports
    // "dev||pl".
    const ParamSpec autoplacedOnly = paramSpec("pl", LvxParamView::Placement, "AUTOPLACED");
    // The value names c before a, yet the entries follow the order of the choices, Alpha before
    // Gamma. Row 2 is therefore Gamma, whose target is c.
    const ParamSpec signal = choiceParam("sig", LvxParamView::Signal, "c;a", true);
    // "b" is one of the choices and has a name and a location. "zz" is not, so it is listed as it
    // stands and leads to an empty location.
    const ParamSpec personality = choiceParam("per", LvxParamView::Personality, "b;zz", true);
    // A single target is followed at once without a dialog; two or more open it. The parameter's
    // own value comes after the listed targets, as "Beta" does after L1 and L2.
    const GotoCase cases[] = {
        {"generic, one target", generic, 1, false, {}, "", -1, true, {"gotoLocation dev|L1|P1"}},
        {"generic, two targets, second", generic, 2, false, {"To dev L1 P1", "To dev L2 P2"}, "L2", 1, true,
         {"gotoLocation dev|L2|P2"}},
        {"generic, cancelled", generic, 2, false, {"To dev L1 P1", "To dev L2 P2"}, "", -1, false, {}},
        {"generic, current entry filtered out", generic, 2, false, {"To dev L1 P1", "To dev L2 P2"}, "L2", -1, true,
         {"gotoLocation dev|L2|P2"}},
        {"block, no target", block, 0, false, {}, "", -1, true, {"gotoResource b"}},
        {"block, two targets", block, 2, false, {"To dev L1 P1", "To dev L2 P2", "Beta"}, "", 2, true,
         {"gotoResource b"}},
        {"locked block", gotoSpec(block, false), 0, false, {}, "", -1, true, {"gotoResource b"}},
        {"placement, named", placement, 0, true, {}, "", -1, true, {"gotoLocation dev|loc9|pl"}},
        {"placement, no name function", placement, 1, false, {"To dev L1 P1", "loc9"}, "", 1, true,
         {"gotoLocation dev|loc9|pl"}},
        {"placement, named entry", placement, 1, true, {"To dev L1 P1", "Place dev loc9 "}, "", -1, true,
         {"gotoLocation dev|L1|P1"}},
        {"AUTOPLACED alone", autoplacedOnly, 0, false, {}, "", -1, true, {"gotoLocation dev||pl"}},
        {"signal parts in choice order", signal, 1, false, {"To dev L1 P1", "Alpha", "Gamma"}, "", 2, true,
         {"gotoSignal dev|c"}},
        {"personality, a choice", personality, 0, true, {"Place dev loc1 Beta", "zz"}, "", 0, true,
         {"gotoLocation dev|loc1|"}},
        {"personality, not a choice", personality, 0, true, {"Place dev loc1 Beta", "zz"}, "", 1, true,
         {"gotoLocation ||"}},
    };
    const ZvParamViewWidget::LocationTextFunction placeName =
        [](const QString& deviceId, const QString& locationId, const QString& text) {
            // With an empty text the result ends in a blank, which is why one expected entry is
            // "Place dev loc9 ".
            return QString("Place %1 %2 %3").arg(deviceId, locationId, text);
        };
    for (const GotoCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZvParamViewWidget view;
        // Records the calls that the view makes to its owner, in the form that the expected logs
        // use.
        RecordingOwner owner(view);
        ParamSpec spec = c.spec;
        spec.gotoLocations = targetsOf(c.targets);
        view.showParameters("dev", "item", "Item", true, buildParams({spec}), false,
                            c.personalityNames ? placeName : ZvParamViewWidget::LocationTextFunction(),
                            &targetName);
        settleEvents();
        QPushButton* button = view.findChild<QPushButton*>("TEST_GOTO");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), "Go to resource");
        // Drops whatever was recorded while the parameters were being shown, so that the log holds
        // only the effects of the click.
        owner.log.clear();

        // Stays empty when no dialog opens, which is just what those cases expect.
        QStringList entries;
        lvxtest::ModalResponder responder(c.entries.isEmpty() ? 5 : 1000);
        // Must be prepared before the click: the dialog is modal, so click() does not return until
        // something has answered it.
        responder.answerNext([&](QWidget* dialog) {
            auto* list = dialog->findChild<QListWidget*>("TEST_LIST");
            entries = listTexts(list);
            EXPECT_EQ(dialog->windowTitle(), "Select target");
            EXPECT_EQ(list->currentRow(), 0);
            // The filter is typed before a row is picked. In the case without a pick the first
            // entry disappears, and the choice has to pass to the one still shown.
            QTest::keyClicks(dialog->findChild<QLineEdit*>("TEST_FILTER"), c.filter);
            if (c.pick >= 0)
                list->setCurrentRow(c.pick);
            lvxtest::pressStandardButton(dialog, c.accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        button->click();
        // Lets queued work run before the results are read, including a dialog that might still
        // open where none is expected.
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        // Proves that the cases without entries really went ahead without asking.
        EXPECT_EQ(responder.answeredCount(), c.entries.isEmpty() ? 0 : 1);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(owner.log, c.log);
    }
}

TEST_F(ParamViewStateTest, NoGotoButtonWithoutNamedTargets)
{
    struct Case
    {
        const char* name;
        ParamSpec spec;
        bool nameFunction;
    };
    ParamSpec unnamed = stringParam("g", "v");
    // A target is there, but without a function to name it there is no text to show for it.
    unnamed.gotoLocations = {{"L1", "P1"}};
    ParamSpec blanks = stringParam("g", "v");
    blanks.gotoLocations = {{"blank", "P1"}};
    // Four ways to end up without a single usable target; each must leave the button out
    // altogether.
    const Case cases[] = {
        {"no name function", unnamed, false},
        {"only blank names", blanks, true},
        {"block value that is no choice", choiceParam("blk", LvxParamView::Block, "nope"), true},
        {"empty placement", paramSpec("pl", LvxParamView::Placement, ""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvParamViewWidget view;
        view.showParameters("dev", "item", "Item", true, buildParams({c.spec}), false, {},
                            c.nameFunction ? &targetName : ZvParamViewWidget::LocationTextFunction());
        EXPECT_EQ(view.findChild<QPushButton*>("TEST_GOTO"), nullptr);
    }
}

TEST_F(ParamViewStateTest, GotoDialogFilterKeepsCheckedEntriesAndRegistersItsActionType)
{
    ZvGotoDialog dialog;
    // Looked up by its name once a dialog exists; an unknown name would give an invalid type.
    EXPECT_TRUE(QMetaType::fromName("std::function<void()>").isValid());
    int runs = 0;
    // The amounts differ so that the sum tells which action ran and how often: 10 is Beta once and
    // Alpha not at all.
    dialog.addItem("Alpha", [&] { runs += 1; });
    dialog.addItem("Beta", [&] { runs += 10; });
    auto* list = dialog.findChild<QListWidget*>("TEST_LIST");
    // Alpha is unchecked explicitly, so Beta is the only checked entry.
    list->item(1)->setCheckState(Qt::Checked);
    list->item(0)->setCheckState(Qt::Unchecked);
    // Matches neither text, so the check mark alone keeps Beta in sight.
    QTest::keyClicks(dialog.findChild<QLineEdit*>("TEST_FILTER"), "zz");
    EXPECT_TRUE(list->item(0)->isHidden());
    EXPECT_FALSE(list->item(1)->isHidden());
    // The current entry went out of sight: the checked one shown took over.
    dialog.selectedAction()();
    EXPECT_EQ(runs, 10);
}

// Typed into the filter, then Return: only an entry the user sees runs, and
// with none shown Ok is off and Return runs nothing.
TEST_F(ParamViewStateTest, FilteredGotoDialogRunsOnlyAShownEntry)
{
    struct Case
    {
        const char* name;
        QString filter;
        bool okEnabled;
        QString current;
        QStringList ran;
    };
    // "spi" finds "SPI" regardless of case. "0" leaves both UART entries, so the current one
    // stays. In the last case the hidden entry remains current, so being current is not enough to
    // be run.
    const Case cases[] = {
        {"no filter runs the first", "", true, "UART 0 TX", {"UART 0 TX"}},
        {"the current entry hidden", "spi", true, "SPI 1 MOSI", {"SPI 1 MOSI"}},
        {"the current entry still shown", "0", true, "UART 0 TX", {"UART 0 TX"}},
        {"nothing shown: Ok is off", "qq", false, "UART 0 TX", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ran;
        std::vector<ZvGotoEntry> entries;
        for (const char* text : {"UART 0 TX", "UART 0 RX", "SPI 1 MOSI"})
            entries.push_back({text, [&ran, text] { ran << text; }});
        // Filled in while the dialog is open and checked after it has closed, when its widgets may
        // be gone.
        bool okEnabled = false;
        QString current;
        lvxtest::ModalResponder responder;
        responder.answerNext([&](QWidget* dialog) {
            auto* filter = dialog->findChild<QLineEdit*>("TEST_FILTER");
            QTest::keyClicks(filter, c.filter);
            okEnabled = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled();
            auto* list = dialog->findChild<QListWidget*>("TEST_LIST");
            current = list->currentItem() ? list->currentItem()->text() : QString();
            // Pictures are saved only if the variable names a folder. The case without a filter is
            // left out because the filter's text becomes part of the file name.
            const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
            if (!shots.isEmpty() && !c.filter.isEmpty())
                EXPECT_TRUE(dialog->grab().save(QString("%1/gotodialog-%2.png").arg(shots, c.filter)));
            // Return goes to the filter field, where the user's cursor is after typing, and not to
            // the list or the button.
            QTest::keyClick(filter, Qt::Key_Return);
            // If Return ran nothing, the dialog is still open. It has to be cancelled, or
            // runGotoEntries() would not return.
            if (dialog->isVisible())
                lvxtest::pressStandardButton(dialog, QDialogButtonBox::Cancel);
        });
        QWidget parent;
        runGotoEntries(&parent, entries);
        // Says whether the dialog was answered as planned; without that the values below would
        // mean little.
        EXPECT_TRUE(responder.failure().isEmpty());
        EXPECT_EQ(okEnabled, c.okEnabled);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(ran, c.ran);
    }
}

TEST_F(ParamViewStateTest, ViewDeletedWhileTheGotoDialogIsOpen)
{
    // The guarded pointer turns null when the view is deleted, which is checked after the click.
    QPointer<ZvParamViewWidget> view = new ZvParamViewWidget;
    int calls = 0;
    view->setGotoLocationHandler([&](const QString&, const QString&, const QString&) { ++calls; });
    ParamSpec spec = stringParam("g", "v");
    // Two named targets, because a single one would be followed without the dialog this test
    // needs.
    spec.gotoLocations = targetsOf(2);
    view->showParameters("dev", "item", "Item", true, buildParams({spec}), false, {}, &targetName);
    settleEvents();
    QPointer<QPushButton> button = view->findChild<QPushButton*>("TEST_GOTO");
    ASSERT_FALSE(button.isNull());
    lvxtest::ModalResponder responder;
    responder.answerNext([&](QWidget* dialog) {
        EXPECT_NE(qobject_cast<ZvGotoDialog*>(dialog), nullptr);
        // The view goes away while the click on its own button is still running. Whatever follows
        // the dialog must not touch the view or the button any more.
        delete view.data();
    });
    button->click();
    EXPECT_TRUE(responder.failure().isEmpty());
    EXPECT_TRUE(view.isNull());
    // Anything still queued gets its chance to run before the handler's count is checked.
    settleEvents();
    EXPECT_EQ(calls, 0);
}

TEST_F(ParamViewStateTest, DarkSchemeRefreshesEveryGotoIcon)
{
    ZvParamViewWidget view;
    std::vector<ParamSpec> specs;
    // One group for each parameter, so that a single button can be put out of sight without the
    // others.
    for (const char* id : {"a", "b", "c"}) {
        ParamSpec spec = inGroups(stringParam(id, "v"), {QString("Group %1").arg(id)});
        spec.gotoLocations = targetsOf(1);
        specs.push_back(spec);
    }
    // A locked parameter keeps its go-to button, and its icon has to follow the scheme too.
    specs[2].editable = false;
    view.showParameters("dev", "item", "Item", true, buildParams(specs), false, {}, &targetName);
    settleEvents();
    // The button in the collapsed group is not on screen, yet its icon must change with the rest.
    groupRow(view.tree(), "Group a")->setExpanded(false);
    {
        // A view that is gone must not be reached by the scheme change.
        ZvParamViewWidget gone;
        gone.showParameters("dev", "item", "Item", true, buildParams(specs), false, {}, &targetName);
    }
    settleEvents();
    // The palette belongs to the whole application, so it is kept here and put back below for the
    // tests that follow.
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    // A black window with white text is all that makes the scheme dark here.
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    QGuiApplication::setPalette(dark);
    QCoreApplication::processEvents();
    const QImage darkLink = lvx::testing::fileImage(":/images/dark/link", 16);
    const QList<QPushButton*> buttons = view.findChildren<QPushButton*>("TEST_GOTO");
    // The search also finds buttons in collapsed groups. The count makes sure that the loop does
    // not pass over a missing one.
    EXPECT_EQ(buttons.size(), 3);
    for (QPushButton* button : buttons)
        EXPECT_EQ(lvx::testing::iconImage(button->icon(), 16), darkLink);
    QGuiApplication::setPalette(original);
    QCoreApplication::processEvents();
    // The same buttons are looked at again, so the icons have to be changed in place: rows rebuilt
    // on a palette change would leave these pointers dangling.
    for (QPushButton* button : buttons)
        EXPECT_EQ(lvx::testing::iconImage(button->icon(), 16), lvx::testing::fileImage(":/images/link", 16));
}

// End to end: an owner that applies every commit and shows the parameters
// again, the way the configuration windows do.

TEST_F(ParamViewStateTest, CommitWithFilterKeepsGroupsCurrentRowAndScroll)
{
    ZvParamViewWidget view;
    RecordingOwner owner(view);
    // Stands for the owner's data. The commit handler changes it through a reference, so it must
    // outlive every commit.
    std::vector<ParamSpec> specs;
    // Forty rows in a view only 250 high give the scroll bar the range that this test needs.
    for (int i = 0; i < 40; ++i)
        specs.push_back(inGroups(stringParam(QString("p%1").arg(i), "value"), {"Many"}));
    specs.push_back(inGroups(stringParam("q", "value"), {"Few"}));
    specs.push_back(inGroups(stringParam("r", "value"), {"Closed"}));
    // Shows everything again from inside the commit, that is, while the editor being committed is
    // still emitting its signal. The view has to cope with its rows being replaced at that moment.
    owner.onCommit = [&](const LvxParamView& param, const QString& value) {
        for (ParamSpec& spec : specs) {
            if (spec.id == param.id())
                spec.value = value;
        }
        view.showParameters("dev", "item", "Item", true, buildParams(specs), false);
    };
    view.showParameters("dev", "item", "Item", true, buildParams(specs), false);
    view.resize(400, 250);
    view.show();
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&view));
    settleEvents();
    // Collapsed before the filter is typed, so that the filter and the rebuild both have to leave
    // this group closed.
    groupRow(view.tree(), "Closed")->setExpanded(false);
    // Leaves the forty rows of "Many" and hides q, so the rebuild takes place with a filter in
    // force.
    QTest::keyClicks(view.findChild<QLineEdit*>("TEST_FILTER"), "p");
    ASSERT_TRUE(view.findItem("q")->isHidden());
    QScrollBar* bar = view.tree()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 5);
    // Neither at the start nor at the end, so a bar that was reset by the rebuild would be
    // noticed.
    bar->setValue(5);

    auto* editor = qobject_cast<QLineEdit*>(view.tree()->itemWidget(view.findItem("p6"), 1));
    ASSERT_NE(editor, nullptr);
    editor->setText("edited");
    // setText() does not report that editing has finished, so the signal that leads to the commit
    // is sent by hand.
    emit editor->editingFinished();
    settleEvents();

    // Exactly one commit: filling the new editor with the new value must not count as another
    // edit.
    EXPECT_EQ(owner.log.filter("commit"), QStringList{"commit p6 value -> edited"});
    auto* rebuilt = qobject_cast<QLineEdit*>(view.tree()->itemWidget(view.findItem("p6"), 1));
    ASSERT_NE(rebuilt, nullptr);
    // The old editor may be deleted by now, so its address is compared and nothing behind it is
    // read.
    EXPECT_NE(rebuilt, editor);
    EXPECT_EQ(rebuilt->text(), "edited");
    // The test never selected this row; the commit made it current, and the rebuild kept it.
    EXPECT_EQ(view.currentParam().id(), "p6");
    EXPECT_FALSE(groupRow(view.tree(), "Closed")->isExpanded());
    EXPECT_TRUE(groupRow(view.tree(), "Many")->isExpanded());
    EXPECT_TRUE(view.findItem("q")->isHidden()) << "the filter still applies";
    // The rebuild must bring back the very same scroll position, not merely keep the current row
    // in sight.
    EXPECT_EQ(bar->value(), 5);
}

} // namespace paramviewstate

// The board selection over a real manifest database: default versions,
// filtering, the current row's description and notice, the destination
// fields, chip columns and sorting, keys, and repeated configuration.
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tooldb.h"
#include "support/gui/linkclick.h"
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"
#include "support/gui/windowwait.h"
#include "support/queryapi/boardkitmanifest.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/toolsfolder.h"
#include "toolkit/env/temporarystoragebsps.h"
#include "toolkit/widgets/boardselectionwidget.h"
#include "toolkit/widgets/filterbox.h"
#include "toolkit/widgets/sdkselectionwidget.h"
#include "toolkit/widgets/setuplauncher.h"
#include "toolkit/widgets/spancolumnsdelegate.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::ManifestItem;
using lvxtest::KitBoard;
using lvxtest::kitGroup;
using lvxtest::kitVersion;

namespace {

// Sets nothing but the database, so the other fields keep the defaults of BoardSelectionConfig. A
// test changes the fields it is about on the returned copy before it calls configure.
BoardSelectionConfig kitConfig(const QList<KitBoard> &boards, bool withSdks = false)
{
    BoardSelectionConfig config;
    config.manifestDb = lvxtest::makeKitDb(boards, withSdks);
    return config;
}

// Drives the widget through its child widgets, which are looked up by object name, so renaming a
// child in the form breaks these tests. GoogleTest builds a new fixture for each test, so no tree,
// filter or selection carries over from one test to the next; the cases inside one test do share
// the widget.
class BoardSelectionTest : public ::testing::Test
{
protected:
    QTreeWidget *tree() const { return widget.findChild<QTreeWidget *>("treeBoards"); }
    QLineEdit *filterEdit() const
    {
        // The found box is used at once, without a null check, so the object name has to match.
        return widget.findChild<KeySwitchableFilterBox *>("filterLineEdit")->lineEdit();
    }
    QLineEdit *directoryEdit() const { return widget.findChild<QLineEdit *>("directoryLineEdit"); }
    QLineEdit *nameEdit() const { return widget.findChild<QLineEdit *>("bspNameLineEdit"); }
    // Searches column 0 at every depth, so it finds category headers as well as boards. Gives null
    // when nothing matches, and the first hit when several rows share a name, as probe rows can.
    QTreeWidgetItem *row(const QString &text) const
    {
        const QList<QTreeWidgetItem *> found =
            tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Lists the second level of the tree, the boards below their categories. A row in a collapsed
    // category still counts, because isHidden reads the row's own flag and not whether it can be
    // seen. The names are sorted, so the result does not depend on the tree's sort column or
    // order.
    QStringList visibleRows() const
    {
        QStringList names;
        for (int h = 0; h < tree()->topLevelItemCount(); ++h) {
            for (int r = 0; r < tree()->topLevelItem(h)->childCount(); ++r) {
                const QTreeWidgetItem *item = tree()->topLevelItem(h)->child(r);
                if (!item->isHidden())
                    names.append(item->text(0));
            }
        }
        names.sort();
        return names;
    }
    // Sets the pattern through the box itself, without key events, so it works while the widget is
    // not shown.
    void filter(const QString &text) { widget.findChild<KeySwitchableFilterBox *>()->setFilterText(text); }

    BoardSelectionWidget widget;
};

// The description pane shows downloaded manifest text: a clicked link opens
// web pages only, and the pane never navigates away from the description.
TEST_F(BoardSelectionTest, DescriptionLinksOpenOnlyWebPages)
{
    // One link for each kind of address: a web page, a local file and a scheme of some other
    // program. The documentation address gives a fourth link, on the board's name.
    const QString description = QStringLiteral(
        "<a href=\"https://example.com/kit\">web page</a> <a href=\"file:///tmp/kit.sh\">local file</a> "
        "<a href=\"custom-scheme:run\">custom scheme</a>");
    widget.configure(kitConfig({{kitGroup("kit", "KIT", "Kits")
                                     .withDescription(description)
                                     .withDocumentationUrl("http://example.com/docs/kit"),
                                 {kitVersion("release-v1.0.0")}}}));
    widget.resize(1000, 500);
    widget.show();
    // The links are clicked by position, which needs a window that is laid out and on screen.
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&widget));
    tree()->setCurrentItem(row("KIT"));
    auto *browser = widget.findChild<QTextBrowser *>("textBrowserDescription");
    ASSERT_NE(browser, nullptr);
    // With both flags off QTextBrowser neither loads a clicked link into the pane nor hands it to
    // the desktop; it just reports the click. That leaves the choice by scheme to the widget's own
    // handler.
    EXPECT_FALSE(browser->openLinks());
    EXPECT_FALSE(browser->openExternalLinks());

    struct Case
    {
        const char *text;
        const char *opened; // "" when nothing opens
    };
    const Case cases[] = {
        {"KIT", "http://example.com/docs/kit"},
        {"web page", "https://example.com/kit"},
        {"local file", ""},
        {"custom scheme", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Captures the refused schemes too. If a file link were opened after all, it would show up
        // in the list instead of going unnoticed. A new capture for each case starts with an empty
        // list.
        lvxtest::UrlCapture capture(QStringList{"http", "https", "file", "custom-scheme"});
        const QString before = browser->toHtml();
        ASSERT_TRUE(lvxtest::clickTextOf(browser, c.text));
        EXPECT_EQ(capture.urls(), QString(c.opened).isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(c.opened)});
        // Loading the link in the pane would replace the description, so the text before and after
        // the click must be the same.
        EXPECT_EQ(browser->toHtml(), before);
    }
}

TEST_F(BoardSelectionTest, DefaultVersionOfEachBoard)
{
    // Each case is one board with the listed versions, offered to tools of the given version. The
    // expected commit tells which version the row starts with.
    struct Case
    {
        const char *name;
        QList<lvxtest::ItemSpec> versions;
        const char *expected; // "" for no row
        QString toolsVersion = QStringLiteral("3.0.0");
    };
    // One version, tried with three tool versions. Tools 3.0.0 equal the maximum and still pass,
    // so the upper bound is inclusive; 2.0.0 lies below 2.5.0 and 3.1.0 above 3.0.0, and both
    // leave the board without a row.
    lvxtest::ItemSpec toolsBound = kitVersion("release-v1.0.0");
    toolsBound.toolsMin = "2.5.0";
    toolsBound.toolsMax = "3.0.0";
    // Written differently but equal as versions, so the commit shows which of the two was kept:
    // the first in the list.
    lvxtest::ItemSpec firstEqual = kitVersion("release-v1.0");
    lvxtest::ItemSpec secondEqual = kitVersion("release-v1.0.0");
    // Refusal comes before ranking. In the last case 2.0.0 has kind 2 and would win on both
    // counts, but it is for flow 1 only, so 1.0.0 becomes the default. Among accepted versions
    // kind 2 comes first, then a release before a latest, then the higher number.
    const Case cases[] = {
        {"release beats latest and unversioned",
         {kitVersion("main"), kitVersion("latest-v2.X"), kitVersion("release-v1.0.0")},
         "release-v1.0.0"},
        {"latest beats unversioned", {kitVersion("main"), kitVersion("latest-v1.X")}, "latest-v1.X"},
        {"kind 2 beats a newer release", {kitVersion("release-v2.0.0"), kitVersion("release-v1.0.0", 2)},
         "release-v1.0.0"},
        {"newest of kind 2", {kitVersion("release-v1.0.0", 2), kitVersion("release-v1.1.0", 2)}, "release-v1.1.0"},
        {"equal versions keep the first", {firstEqual, secondEqual}, "release-v1.0"},
        {"tools inside the bounds", {toolsBound}, "release-v1.0.0"},
        {"tools below the minimum", {toolsBound}, "", "2.0.0"},
        {"tools above the maximum", {toolsBound}, "", "3.1.0"},
        {"flow 1 only", {kitVersion("release-v1.0.0", 0, {1})}, ""},
        {"generation 3 only", {kitVersion("release-v1.0.0", 0, {2}, "bsp_gen3")}, ""},
        {"no generation", {kitVersion("release-v1.0.0", 0, {2}, "")}, ""},
        {"a refused newer version is no default",
         {kitVersion("release-v2.0.0", 2, {1}), kitVersion("release-v1.0.0")}, "release-v1.0.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoardSelectionConfig config = kitConfig({{kitGroup("kit", "KIT", "Kits"), c.versions}});
        config.toolsVersion = varentek::lvx::lvxqueryapi::Version(c.toolsVersion);
        // The same widget is configured again for each case, so rows left over from the case
        // before would show up as a board where none is expected.
        widget.configure(config);
        QTreeWidgetItem *board = row("KIT");
        // A board without a usable version gets no row at all, not a disabled one, so there is
        // nothing to select.
        if (QString(c.expected).isEmpty()) {
            EXPECT_EQ(board, nullptr);
            continue;
        }
        ASSERT_NE(board, nullptr);
        tree()->setCurrentItem(board);
        EXPECT_EQ(widget.selectedVersionCommit(), c.expected);
        // Column 3 holds the version box. Its object name carries the board's name, which is how
        // other tests find it.
        EXPECT_EQ(tree()->itemWidget(board, 3)->objectName(), "combobox_KIT");
    }
}

TEST_F(BoardSelectionTest, HiddenVersionsGiveEveryBoardARow)
{
    BoardSelectionConfig config = kitConfig(lvxtest::boardKitFixture());
    // Without versions nothing is filtered by them: KIT_FLOWONE and KIT_OLDGEN have rows here, and
    // lose them below once versions are shown. The selected board then has no version, so its
    // commit is empty and column 3 has no box.
    config.showVersions = false;
    widget.configure(config);
    EXPECT_EQ(visibleRows(), (QStringList{"KIT_ALPHA", "KIT_BETA", "KIT_DELTA", "KIT_EPSILON",
                                          "KIT_FLOWONE", "KIT_GAMMA", "KIT_OLDGEN"}));
    EXPECT_TRUE(tree()->isColumnHidden(3));
    tree()->setCurrentItem(row("KIT_ALPHA"));
    EXPECT_EQ(widget.selectedVersionCommit(), "");
    EXPECT_EQ(tree()->itemWidget(row("KIT_ALPHA"), 3), nullptr);

    // The same widget switches over, so the second configure has to undo the hidden column and
    // refill the rows.
    config.showVersions = true;
    widget.configure(config);
    EXPECT_EQ(visibleRows(), (QStringList{"KIT_ALPHA", "KIT_BETA", "KIT_DELTA", "KIT_EPSILON", "KIT_GAMMA"}));
    EXPECT_FALSE(tree()->isColumnHidden(3));
}

TEST_F(BoardSelectionTest, FilterShowsMatchingRowsAndExpandsTheirCategories)
{
    widget.configure(kitConfig(lvxtest::boardKitFixture()));
    const QString evaluation = "Evaluation Kits";
    const QString prototyping = "Prototyping Kits";
    const QString unnamed = "<Unspecified group>";
    // Checked first because the loop below uses the result of row() for each header without a null
    // check.
    ASSERT_NE(row(unnamed), nullptr);
    // A known start: just "Evaluation Kits" is open. What the filter does to open and closed
    // categories is measured from here.
    tree()->collapseAll();
    row(evaluation)->setExpanded(true);

    // The filters are applied in this order to one tree, so each case starts from the state the
    // case before left. Clearing the filter shows all rows again but opens nothing: after
    // "sensing" the matched category stays open, while after the invalid "(" all three are closed
    // and stay so.
    struct Case
    {
        const char *filter;
        QStringList rows;
        QStringList hiddenHeaders;
        QStringList expandedHeaders;
    };
    const Case cases[] = {
        {"sensing", {"KIT_ALPHA"}, {prototyping, unnamed}, {evaluation}},          // summary only
        {"", {"KIT_ALPHA", "KIT_BETA", "KIT_DELTA", "KIT_EPSILON", "KIT_GAMMA"}, {}, {evaluation}},
        {"mcu-g", {"KIT_GAMMA"}, {evaluation, unnamed}, {prototyping}},             // a chip column
        {"KIT_DELTA board", {"KIT_DELTA"}, {evaluation, prototyping}, {unnamed}},   // the description
        {"<none>", {"KIT_DELTA", "KIT_GAMMA"}, {evaluation}, {prototyping, unnamed}},
        {"(", {}, {evaluation, prototyping, unnamed}, {}},                          // invalid pattern
        {"", {"KIT_ALPHA", "KIT_BETA", "KIT_DELTA", "KIT_EPSILON", "KIT_GAMMA"}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        filter(c.filter);
        EXPECT_EQ(visibleRows(), c.rows);
        for (const QString &header : {evaluation, prototyping, unnamed}) {
            SCOPED_TRACE(header.toStdString());
            // A category without a matching row is hidden itself, and one with a match is opened
            // so that the match can be seen.
            EXPECT_EQ(row(header)->isHidden(), c.hiddenHeaders.contains(header));
            EXPECT_EQ(row(header)->isExpanded(), c.expandedHeaders.contains(header));
        }
    }
}

TEST_F(BoardSelectionTest, ExpandAllOpensEveryCategoryAsIfOpenedByHand)
{
    widget.resize(800, 500);
    widget.show();
    widget.configure(kitConfig(lvxtest::boardKitFixture()));
    // The actions have no object names to go by here, so they are found by their text, mnemonic
    // included. The cast on the last return gives both returns the same type, which the deduced
    // return type of the lambda needs.
    const auto action = [this](const QString &text) {
        for (QAction *candidate : widget.findChildren<QAction *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return static_cast<QAction *>(nullptr);
    };
    QAction *collapseAll = action("&Collapse All");
    QAction *expandAll = action("&Expand All");
    ASSERT_NE(collapseAll, nullptr);
    ASSERT_NE(expandAll, nullptr);
    ASSERT_EQ(tree()->topLevelItemCount(), 3);

    // One round for each category. Collapsing first makes sure that the open state checked
    // afterwards comes from this click on Expand All, and not from the round before.
    for (int top = 0; top < tree()->topLevelItemCount(); ++top) {
        QTreeWidgetItem *header = tree()->topLevelItem(top);
        SCOPED_TRACE(header->text(0).toStdString());
        collapseAll->trigger();
        ASSERT_FALSE(header->isExpanded());
        expandAll->trigger();
        EXPECT_TRUE(header->isExpanded());
        EXPECT_TRUE(tree()->isExpanded(tree()->model()->index(top, 0)));
        // The view's own idea of an open header: its arrow is drawn open and
        // the Left key closes it.
        tree()->setCurrentItem(header);
        // On an open header Left closes it and keeps it current. If the view took the header for
        // closed, the key would not close anything.
        QTest::keyClick(tree(), Qt::Key_Left);
        EXPECT_FALSE(header->isExpanded());
        EXPECT_EQ(tree()->currentItem(), header);
    }
}

TEST_F(BoardSelectionTest, FilterHidingTheCurrentRowLeavesNoCurrentRow)
{
    widget.configure(kitConfig(lvxtest::boardKitFixture()));
    tree()->setCurrentItem(row("KIT_BETA"));
    // The spy starts after the row is picked, so the one signal it counts comes from the filter
    // hiding that row.
    QSignalSpy names(&widget, &BoardSelectionWidget::treeItemChanged);
    filter("ALPHA");
    EXPECT_EQ(tree()->currentItem(), nullptr);
    EXPECT_EQ(names.size(), 1);
    // Clearing the filter brings the row back but does not make it current again.
    filter("");
    EXPECT_EQ(tree()->currentItem(), nullptr);
}

TEST_F(BoardSelectionTest, FillingAgainKeepsTheFilter)
{
    // Set while the tree is still empty, so there is nothing to hide yet. The fill that follows
    // has to apply the pattern to the rows it makes.
    filter("beta");
    QSignalSpy done(&widget, &BoardSelectionWidget::manifestDoneLoading);
    widget.configure(kitConfig(lvxtest::boardKitFixture()));
    // The signal is there as soon as configure returns; the tests can look at the rows without
    // waiting.
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(visibleRows(), QStringList{"KIT_BETA"});
}

TEST_F(BoardSelectionTest, CurrentRowSetsDescriptionNoticeAndSignals)
{
    BoardSelectionConfig config = kitConfig(lvxtest::boardKitFixture());
    config.parentDirectory = "/parent";
    widget.configure(config);
    // Puts a name in the field first, so that the empty field on an unavailable board is a change
    // and not just the starting state.
    nameEdit()->setText("typed");
    // The rows are picked one after the other on the same widget. Availability 0 means the board
    // can be used, while 1 and 2 are two different reasons why it cannot.
    struct Case
    {
        const char *row;
        bool ok;
        int availability;
        const char *name;
        QStringList descriptionParts;
    };
    // A category header leaves the OK state on but reports an empty name and shows no description.
    // An unavailable board also reports an empty name, with the OK state off, yet its description
    // is still shown.
    const Case cases[] = {
        {"Evaluation Kits", true, 0, "", {}},
        {"KIT_ALPHA", true, 0, "KIT_ALPHA",
         {"<a href=\"https://example.com/docs/alpha\">", "Low-power sensing node", "KIT_ALPHA board"}},
        {"KIT_BETA", true, 0, "KIT_BETA", {"KIT_BETA summary", "KIT_BETA board"}},
        {"KIT_DELTA", false, 1, "", {"KIT_DELTA summary"}},
        {"KIT_EPSILON", false, 2, "", {"KIT_EPSILON summary"}},
        {"KIT_GAMMA", true, 0, "KIT_GAMMA", {"KIT_GAMMA board"}},
    };
    auto *notice = widget.findChild<QLabel *>("warningLabel");
    auto *browser = widget.findChild<QTextBrowser *>("textBrowserDescription");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // New spies in each round, made before the row is picked, so the counts below are those of
        // a single change: one OK state and one name, not two of either.
        QSignalSpy ok(&widget, &BoardSelectionWidget::okButtonStateChanged);
        QSignalSpy names(&widget, &BoardSelectionWidget::treeItemChanged);
        tree()->setCurrentItem(row(c.row));
        // Built with the toolkit's own function from the same code, so a change of the wording
        // does not break the test, while a mixed-up code does.
        const QString tip = c.availability ? unavailableText(BoardSelectionWidget::tr("BSP"), c.availability)
                                           : QString();
        ASSERT_EQ(ok.size(), 1);
        EXPECT_EQ(ok[0][0].toBool(), c.ok);
        EXPECT_EQ(ok[0][1].toString(), tip);
        ASSERT_EQ(names.size(), 1);
        EXPECT_EQ(names[0][0].toString(), c.name);
        if (c.descriptionParts.isEmpty()) {
            EXPECT_EQ(browser->toPlainText(), "");
        }
        for (const QString &part : c.descriptionParts) {
            // Looks in both forms of the text: a link's address appears only in the HTML, and
            // plain text could be broken up there by markup.
            EXPECT_TRUE(browser->toHtml().contains(part) || browser->toPlainText().contains(part))
                << browser->toHtml().toStdString();
        }
        // The notice and the two destination fields go opposite ways: whenever the notice is
        // shown, both fields are locked, and picking an available board afterwards has to unlock
        // them.
        EXPECT_EQ(notice->isHidden(), c.availability == 0);
        EXPECT_EQ(directoryEdit()->isEnabled(), c.availability == 0);
        EXPECT_EQ(nameEdit()->isEnabled(), c.availability == 0);
        if (c.availability) {
            EXPECT_EQ(nameEdit()->text(), "");
            EXPECT_EQ(notice->text(), noticeText(BoardSelectionWidget::tr("BSP"), c.availability));
        }
    }
}

// Records what the destination callbacks were asked.
struct DestinationCalls
{
    QStringList parentRequests; // the commit asked for, "<null>" for none
    QStringList nameRequests;   // "board|parent|flow"
};

// Turns on both automatic fields and supplies callbacks that record what they were asked. They
// hold `calls` by reference, so it has to live as long as the widget may still ask for a
// destination.
BoardSelectionConfig destinationConfig(const QList<KitBoard> &boards, DestinationCalls &calls)
{
    BoardSelectionConfig config = kitConfig(boards);
    config.autoParentDirectory = true;
    config.autoBspName = true;
    // The answer carries the question: release-v1.0.0 gives /kits/release-v1.0.0, so the folder
    // field shows which version was asked about. A null item, a row without a version, is recorded
    // as "<null>" and answered with /kits/imported.
    config.parentDirectoryFor = [&calls](std::shared_ptr<const ManifestItem> item) {
        calls.parentRequests.append(item ? item->commit() : QStringLiteral("<null>"));
        return QStringLiteral("/kits/%1").arg(item ? item->commit() : QStringLiteral("imported"));
    };
    // Does the same for the name: KIT_ALPHA with flow 2 becomes KIT_ALPHA_2. The folder is
    // recorded but left out of the name, so a change of folder alone does not change the answer.
    config.bspNameFor = [&calls](const QString &board, const QString &parent, int flow) {
        calls.nameRequests.append(QStringLiteral("%1|%2|%3").arg(board, parent).arg(flow));
        return QStringLiteral("%1_%2").arg(board).arg(flow);
    };
    return config;
}

TEST_F(BoardSelectionTest, AutomaticDestinationFollowsSelectionUntilEdited)
{
    DestinationCalls calls;
    widget.configure(destinationConfig(lvxtest::boardKitFixture(), calls));
    tree()->setCurrentItem(row("KIT_ALPHA"));
    EXPECT_EQ(directoryEdit()->text(), "/kits/release-v1.2.0");
    EXPECT_EQ(nameEdit()->text(), "KIT_ALPHA_2");
    // The name is asked for with the folder already filled in, so the folder has to be worked out
    // before the name.
    EXPECT_EQ(calls.nameRequests.last(), "KIT_ALPHA|/kits/release-v1.2.0|2");

    auto *versions = widget.findChild<QComboBox *>("combobox_KIT_ALPHA");
    // Changes the version while the row stays the same. The commit is the data of the box's
    // entries, so the entry is found by it and not by its shown text.
    versions->setCurrentIndex(versions->findData("release-v1.0.0"));
    EXPECT_EQ(directoryEdit()->text(), "/kits/release-v1.0.0");

    // Typed with key events because QLineEdit tells user edits from setText: only the former send
    // textEdited. The field then holds the old folder with "/mine" in it and must stay that way.
    QTest::keyClicks(directoryEdit(), "/mine");
    const QString typed = directoryEdit()->text();
    tree()->setCurrentItem(row("KIT_BETA"));
    EXPECT_EQ(directoryEdit()->text(), typed);
    // Each field stops following on its own. The edited folder is kept, while the name still
    // follows the new board.
    EXPECT_EQ(nameEdit()->text(), "KIT_BETA_2");

    // The X is added to the automatic KIT_BETA_2. From then on the name belongs to the user, so
    // picking KIT_GAMMA leaves KIT_BETA_2X in place.
    QTest::keyClicks(nameEdit(), "X");
    tree()->setCurrentItem(row("KIT_GAMMA"));
    EXPECT_EQ(nameEdit()->text(), "KIT_BETA_2X");
}

// Without a version behind the row (versions hidden) the flow code is 0:
// no name is made up and the folder is asked for with an empty version.
TEST_F(BoardSelectionTest, NameEntryModeOneFollowsTheFlowCode)
{
    // The request fields hold what a single selection should ask for. The creation flag is 1 just
    // for flow code 1; code 2 and a row without a version both give 0.
    struct Case
    {
        const char *name;
        const char *board;
        int flowVersion;
        bool showVersions;
        bool nameEnabled;
        int creationFlag;
        QStringList parentRequests;
        int nameRequests;
    };
    const Case cases[] = {
        {"flow code 2", "KIT_ALPHA", 2, true, true, 0, {"release-v1.2.0"}, 1},
        {"flow code 1", "KIT_FLOWONE", 1, true, false, 1, {"release-v1.0.0"}, 1},
        {"no version", "KIT_ALPHA", 2, false, false, 0, {"<null>"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DestinationCalls calls;
        BoardSelectionConfig config = destinationConfig(lvxtest::boardKitFixture(), calls);
        config.flowVersion = c.flowVersion;
        config.showVersions = c.showVersions;
        // The mode is set before the fill, and the name field has to be locked already while no
        // row is picked.
        widget.setNameEntryMode(1);
        widget.configure(config);
        EXPECT_FALSE(nameEdit()->isEnabled());
        tree()->setCurrentItem(row(c.board));
        // Works the expected code out of the other two columns: an enabled name means 2, a set
        // creation flag means 1, and neither means that there is no version, so 0.
        EXPECT_EQ(widget.selectedFlowVersionCode(), c.nameEnabled ? 2 : (c.creationFlag ? 1 : 0));
        EXPECT_EQ(nameEdit()->isEnabled(), c.nameEnabled);
        QString boardName, bspName;
        // Starts at a value that is not expected in any case, so a flag that was never written
        // cannot pass for 0.
        int flag = -1;
        widget.selectedBoardForCreation(boardName, bspName, flag);
        EXPECT_EQ(boardName, c.board);
        EXPECT_EQ(flag, c.creationFlag);
        // Compared before the next row is picked. The whole list must match, so this also shows
        // that filling the tree asks for nothing and that one selection asks for the folder once.
        EXPECT_EQ(calls.parentRequests, c.parentRequests);
        EXPECT_EQ(calls.nameRequests.size(), c.nameRequests);
        // Going back to a category header locks the name and empties the folder that the board had
        // filled in.
        tree()->setCurrentItem(row("Evaluation Kits"));
        EXPECT_FALSE(nameEdit()->isEnabled());
        EXPECT_EQ(directoryEdit()->text(), "");
    }
}

TEST_F(BoardSelectionTest, ChipColumnsNoneTextAndSpanFlags)
{
    // Both settings run on one widget, first off and then on, so the second round also checks that
    // a refill sets the roles anew.
    for (const bool span : {false, true}) {
        SCOPED_TRACE(span);
        BoardSelectionConfig config = kitConfig(lvxtest::boardKitFixture());
        config.spanChipColumns = span;
        widget.configure(config);
        EXPECT_EQ(row("KIT_GAMMA")->text(2), "<none>");
        EXPECT_EQ(row("KIT_DELTA")->text(1), "<none>");
        for (const int column : {1, 2}) {
            // The flag tells whether columns 1 and 2 of the row show the same chip and may be
            // drawn as one. KIT_BETA has equal chips and KIT_ALPHA different ones. With spanning
            // off the role is not set at all, which differs from a stored false.
            const QVariant equal = row("KIT_BETA")->data(column, spanColumnsStyledDelegate::SpanRole);
            const QVariant different = row("KIT_ALPHA")->data(column, spanColumnsStyledDelegate::SpanRole);
            EXPECT_EQ(equal, span ? QVariant(true) : QVariant());
            EXPECT_EQ(different, span ? QVariant(false) : QVariant());
        }
    }
}

TEST_F(BoardSelectionTest, VersionHeaderNeverSorts)
{
    widget.resize(1000, 500);
    widget.show();
    widget.configure(kitConfig(lvxtest::boardKitFixture()));
    QHeaderView *header = tree()->header();
    // Clicks the middle of the section, away from the edges where a press would start resizing. A
    // section at 200 that is 100 wide is clicked at 250. The position is the one in the viewport,
    // so it also holds when the header is scrolled.
    const auto clickSection = [header](int section) {
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    // The table below counts on this start, since a click on the current sort column reverses its
    // order.
    ASSERT_EQ(header->sortIndicatorSection(), 0);
    ASSERT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // The clicks build on each other. Section 3, the version column, is clicked three times, and
    // each time both the sort column and the order have to stay as the click before left them.
    struct Case
    {
        int section;
        int sortSection;
        Qt::SortOrder order;
        const char *firstBoard; // of "Evaluation Kits"
    };
    const Case cases[] = {
        {3, 0, Qt::AscendingOrder, "KIT_ALPHA"},
        {0, 0, Qt::DescendingOrder, "KIT_BETA"},
        {3, 0, Qt::DescendingOrder, "KIT_BETA"},
        {2, 2, Qt::AscendingOrder, "KIT_ALPHA"}, // the header's order for a new column
        {2, 2, Qt::DescendingOrder, "KIT_BETA"},
        {3, 2, Qt::DescendingOrder, "KIT_BETA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "click on " << c.section);
        clickSection(c.section);
        EXPECT_EQ(header->sortIndicatorSection(), c.sortSection);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order);
        // The indicator alone could be right while the rows are not, so the first row is checked
        // as well.
        EXPECT_EQ(row("Evaluation Kits")->child(0)->text(0), c.firstBoard);
    }
}

TEST_F(BoardSelectionTest, ArrowKeysMoveFocusBetweenFilterAndTree)
{
    widget.show();
    // A widget reports focus only in the active window, so the window has to be active before
    // hasFocus can be trusted below.
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(lvxtest::waitForWindowActive(&widget));
    widget.configure(kitConfig(lvxtest::boardKitFixture()));
    filterEdit()->setFocus();
    QTest::keyClick(filterEdit(), Qt::Key_Down);
    EXPECT_TRUE(tree()->hasFocus());
    // Up goes back to the filter from the first row, where there is no row above to move to. The
    // row is made current here so that the test does not depend on where Down left it.
    tree()->setCurrentItem(tree()->topLevelItem(0));
    QTest::keyClick(tree(), Qt::Key_Up);
    EXPECT_TRUE(filterEdit()->hasFocus());
}

TEST_F(BoardSelectionTest, ConfiguringTwiceMakesOneDelegateAndNoDoubledSignals)
{
    BoardSelectionConfig config = kitConfig(lvxtest::boardKitFixture(), true);
    config.spanChipColumns = true;
    config.showSdkSelection = true;
    QSignalSpy done(&widget, &BoardSelectionWidget::manifestDoneLoading);
    // Two calls in a row on purpose: a connection or delegate made in configure and not guarded
    // against repeats would now exist twice, and the counts below would be 2.
    widget.configure(config);
    widget.configure(config);
    EXPECT_EQ(done.size(), 2);
    EXPECT_EQ(widget.findChildren<spanColumnsStyledDelegate *>().size(), 1);
    // Both chip columns share one delegate object, so that a single child serves them and a refill
    // does not add another.
    EXPECT_EQ(tree()->itemDelegateForColumn(1), tree()->itemDelegateForColumn(2));

    QSignalSpy ok(&widget, &BoardSelectionWidget::okButtonStateChanged);
    QSignalSpy names(&widget, &BoardSelectionWidget::treeItemChanged);
    tree()->setCurrentItem(row("KIT_ALPHA"));
    EXPECT_EQ(ok.size(), 1);
    EXPECT_EQ(names.size(), 1);
    // Clearing the tree loses the current row without a word.
    widget.configure(config);
    EXPECT_EQ(ok.size(), 1);
    EXPECT_EQ(names.size(), 1);
    EXPECT_EQ(done.size(), 3);

    auto *form = widget.findChild<QFormLayout *>("formLayout");
    // Row 1 of the form holds the SDK selection. It follows showSdkSelection both ways, as the
    // last configure of this test turns it off again.
    EXPECT_TRUE(form->isRowVisible(1));
    auto *sdkGroups = widget.findChild<SdkSelectionWidget *>("sdkWidget")->findChild<QComboBox *>("sdkGroupComboBox");
    ASSERT_NE(sdkGroups, nullptr);
    // The database was made with SDKs, so the group box must have real entries to choose from.
    EXPECT_GE(sdkGroups->count(), 2);

    config.showSdkSelection = false;
    widget.configure(config);
    EXPECT_FALSE(form->isRowVisible(1));
}

TEST_F(BoardSelectionTest, ConstructionStateAndBspStorage)
{
    // Made with a fixed folder: the folder is shown but cannot be edited, and the browse button is
    // hidden. There is no database yet, so the tree is empty and importing is off.
    BoardSelectionWidget fixed(nullptr, false, true, "/fixed");
    EXPECT_EQ(fixed.findChild<QTreeWidget *>("treeBoards")->topLevelItemCount(), 0);
    EXPECT_TRUE(fixed.findChild<QTreeWidget *>("treeBoards")->isColumnHidden(3));
    EXPECT_FALSE(fixed.findChild<QPushButton *>("importButton")->isEnabled());
    EXPECT_TRUE(fixed.findChild<QPushButton *>("directoryBrowseButton")->isHidden());
    EXPECT_FALSE(fixed.findChild<QLineEdit *>("directoryLineEdit")->isEnabled());
    EXPECT_EQ(fixed.findChild<QLineEdit *>("directoryLineEdit")->text(), "/fixed");
    EXPECT_EQ(fixed.size(), QSize(1093, 548));
    EXPECT_EQ(fixed.findChild<QGroupBox *>("destinationGroupBox")->findChild<QLabel *>("label_2")->text(),
              "New BSP name:  TARGET_");
    EXPECT_TRUE(fixed.findChild<QPushButton *>("createButton")->isHidden());
    // Takes off one prefix, not all of them: a board really called TARGET_X keeps its name. The
    // check at the end of the test shows that the match is case-sensitive.
    EXPECT_EQ(BoardSelectionWidget::stripTargetPrefix("TARGET_TARGET_X"), "TARGET_X");
    // Fills the widget from single arguments instead of a configuration. The same object is used,
    // so the hidden version column and the disabled import button from above have to change, and
    // the destination box goes away.
    fixed.setManifestDb(lvxtest::makeKitDb(lvxtest::boardKitFixture()), true, false,
                        varentek::lvx::lvxqueryapi::Version(u"3.0.0"), 1, false, true, "");
    EXPECT_FALSE(fixed.findChild<QTreeWidget *>("treeBoards")->isColumnHidden(3));
    EXPECT_TRUE(fixed.findChild<QGroupBox *>("destinationGroupBox")->isHidden());
    EXPECT_TRUE(fixed.findChild<QPushButton *>("importButton")->isEnabled());
    EXPECT_NE(fixed.findChild<QTreeWidget *>("treeBoards")
                  ->findItems("KIT_FLOWONE", Qt::MatchExactly | Qt::MatchRecursive)
                  .size(),
              0); // flow 1 as asked
    EXPECT_EQ(BoardSelectionWidget::stripTargetPrefix("target_X"), "target_X");
}

TEST(BoardSelectionNotice, LinkStartsTheSetupToolOfTheWidgetsDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tools = dir.filePath("tools");
    const QString marker = dir.filePath("started");
    // The text of the notice's link is put in as the short-name of the program. The link that is
    // activated below and the tool to be started therefore carry the same text.
    lvxtest::writeToolFolder(tools, "setup", QStringLiteral(R"({
        "core": {"id": "setup-tool", "name": "Setup", "version": "1.0"},
        "opt": {"programs": [{"id": "setup", "display-name": "Setup", "type": "none",
                              "short-name": "%1", "exe": "setup.sh"}]}})")
                                                 .arg(setupToolLink())
                                                 .toUtf8());
    // The script does nothing but add a line to the marker file, so the file's existence shows
    // that the tool really ran.
    lvxtest::writeScript(QDir(tools).filePath("setup/setup.sh"),
                         "#!/bin/sh\necho started >> '" + marker.toUtf8() + "'\n");
    varentek::lvx::lvxqueryapi::QueryAPIErrorList errors;
    const std::shared_ptr<varentek::lvx::lvxqueryapi::ToolDb> toolDb = lvxtest::scanToolsFolder(tools, errors);
    ASSERT_TRUE(errors.isEmpty());

    // Watches for web addresses from before the click. If the link were opened in a browser
    // instead of starting the tool, the address would be in this list.
    lvxtest::UrlCapture capture(QStringLiteral("https"));
    BoardSelectionWidget widget(nullptr, toolDb);
    widget.configure(kitConfig(lvxtest::boardKitFixture()));
    auto *tree = widget.findChild<QTreeWidget *>("treeBoards");
    // KIT_DELTA is one of the unavailable boards, which makes the notice with the setup link
    // appear.
    tree->setCurrentItem(tree->findItems("KIT_DELTA", Qt::MatchExactly | Qt::MatchRecursive).first());
    auto *notice = widget.findChild<QLabel *>("warningLabel");
    ASSERT_TRUE(notice->text().contains(setupToolLink()));
    // Sends the label's signal directly, since the place of the link inside the text is not known
    // here.
    emit notice->linkActivated(setupToolLink());
    // The tool runs as a process of its own, so its marker turns up some time after the signal.
    // The wait goes on running the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, lvxtest::eventWaitLimitMs));
    EXPECT_TRUE(capture.urls().isEmpty());
}

} // namespace

// The table fits one rule: drop each "CMSIS-DAP", then take what follows the first dash, or the
// whole text if there is none. "CMSIS-DAPx-CMSIS-DAP-9" becomes "x--9" and so gives "-9". The
// display name adds the first six characters of the serial in brackets, or fewer if it is shorter.
TEST(BoardSelectionDeviceIds, SerialAndDisplayName)
{
    struct Case
    {
        const char *bulkId;
        const char *serial;
        const char *displayName;
    };
    const Case cases[] = {
        {"KitProg3 CMSIS-DAP-0A1B2C3D4E5F", "0A1B2C3D4E5F", "KIT (0A1B2C)"},
        {"CMSIS-DAP", "", "KIT ()"},
        {"0123456789", "0123456789", "KIT (012345)"},
        {"abc", "abc", "KIT (abc)"},
        {"probe-12-34", "12-34", "KIT (12-34)"},
        {"CMSIS-DAPx-CMSIS-DAP-9", "-9", "KIT (-9)"},
        {"", "", "KIT ()"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bulkId);
        EXPECT_EQ(BoardSelectionWidget::deviceSerial(c.bulkId), c.serial);
        EXPECT_EQ(BoardSelectionWidget::deviceDisplayName(c.bulkId, "KIT"), c.displayName);
    }
}

// Adds a board that a probe can name by the identifiers in its description. The list has spaces
// around its comma, so they have to be trimmed for PROBE-Y to match.
class BoardSelectionDeviceTest : public BoardSelectionTest
{
protected:
    void SetUp() override
    {
        QList<KitBoard> boards = lvxtest::boardKitFixture();
        boards.append({kitGroup("kit-kitids", "KIT_PROBED", "Evaluation Kits")
                           .withDescription("Carries a probe [KitIds: PROBE-X , PROBE-Y]"),
                       {kitVersion("release-v1.0.0")}});
        widget.configure(kitConfig(boards));
    }
    // Null as long as the tree has no such category, for example right after a refill. Once the
    // last probe is gone the category stays, but hidden.
    QTreeWidgetItem *detected() const { return row("** Detected Devices **"); }
    // Gives an empty list both without the category and for an empty one. Tests that need to tell
    // the two apart ask detected() itself.
    QStringList detectedRows() const
    {
        QStringList names;
        for (int r = 0; detected() && r < detected()->childCount(); ++r)
            names.append(detected()->child(r)->text(0));
        return names;
    }
    QTextBrowser *description() const { return widget.findChild<QTextBrowser *>("textBrowserDescription"); }
};

TEST_F(BoardSelectionDeviceTest, ProbeRowsPointAtTheMatchedBoard)
{
    // A probe is matched by the board's name, by a chip or by a listed identifier. "kit_alpha" is
    // not matched to KIT_ALPHA, so case counts. A matched row is named after the board's id, an
    // unmatched one after the reported text, both with the first six characters of the serial.
    struct Case
    {
        const char *reported;
        QString displayName;
        QString id;
        QString mcu;
        bool current;
    };
    const Case cases[] = {
        {"KIT_ALPHA", "kit-alpha (SER123)", "kit-alpha", "MCU-A", true},
        {"MCU-G", "kit-gamma (SER123)", "kit-gamma", "MCU-G", true},
        {"PROBE-Y", "kit-kitids (SER123)", "kit-kitids", "MCU-1", true},
        {"kit_alpha", "kit_alpha (SER123)", "Unrecognized Device", "???", false},
        {"Unknown Device", "Unknown Device (SER123)", "Unknown Device", "???", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reported);
        // Starts without a current row, so that a probe row which is current afterwards became so
        // by being added.
        tree()->setCurrentItem(nullptr);
        widget.addConnectedDevice("CMSIS-DAP-SER1234567", c.reported);
        ASSERT_EQ(detectedRows(), QStringList{c.displayName});
        QTreeWidgetItem *probe = detected()->child(0);
        EXPECT_TRUE(detected()->isExpanded());
        EXPECT_FALSE(detected()->isHidden());
        // The tool tip has the whole serial, while the row's name shows only SER123.
        EXPECT_EQ(probe->toolTip(0), "SER1234567");
        EXPECT_EQ(probe->text(1), c.mcu);
        EXPECT_EQ(probe->data(0, BoardSelectionWidget::ItemIdRole).toString(), c.id);
        EXPECT_EQ(tree()->currentItem() == probe, c.current);
        EXPECT_EQ(tree()->itemWidget(probe, 3), nullptr);
        if (c.current) {
            // The probe row stands for the matched board: selecting it selects that board's group.
            EXPECT_EQ(widget.selectedBoard().group->id(), c.id);
        } else {
            // An unmatched probe does not become current by itself, so it is picked here to see
            // that it gives no board and an explanation instead of a description.
            tree()->setCurrentItem(probe);
            EXPECT_FALSE(widget.selectedBoard().group);
            EXPECT_TRUE(description()->toPlainText().contains("This device cannot be identified"));
        }
        // Removed by the same full identifier it was added with. The empty category is hidden but
        // not deleted, so it is there for the next case.
        widget.removeDisconnectedDevice("CMSIS-DAP-SER1234567");
        EXPECT_TRUE(detectedRows().isEmpty());
        EXPECT_TRUE(detected()->isHidden());
    }
}

TEST_F(BoardSelectionDeviceTest, EveryTreeRowOfTheBoardGetsAProbeRow)
{
    // A second row of the same name: the probe row of a first probe.
    widget.addConnectedDevice("probe-AAAAAAAA", "KIT_BETA");
    // Reports the name of the first probe's row instead of a board's. It still leads to kit-beta,
    // and the new row is named after the board and its own serial, not after the text reported.
    widget.addConnectedDevice("probe-BBBBBBBB", "kit-beta (AAAAAA)");
    EXPECT_EQ(detectedRows(), (QStringList{"kit-beta (AAAAAA)", "kit-beta (BBBBBB)"}));
    EXPECT_EQ(tree()->currentItem()->text(0), "kit-beta (BBBBBB)");
}

// A serial is the probe's own text: its tool tip shows it as it stands,
// never as markup that would load the file it names.
TEST_F(BoardSelectionDeviceTest, ProbeSerialToolTipIsPlainText)
{
    // The first serial is a tag that would name a file, the second has a tag and an entity. Shown
    // as HTML without escaping, the tags would disappear and the entity would turn into a plain
    // "&".
    for (const QString &serial : {QString("<img src=\"/nowhere/x.png\">"), QString("<b>SER</b>&amp;1")}) {
        SCOPED_TRACE(serial.toStdString());
        widget.addConnectedDevice("probe-" + serial, "KIT_BETA");
        const QString tip = detected()->child(0)->toolTip(0);
        // Treats the tip as Qt does when it shows one: as HTML if it looks like rich text,
        // otherwise as it is. Either way the reader must see exactly the serial, so the test does
        // not depend on how the escaping is done.
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        EXPECT_EQ(shown.toPlainText(), serial);
        widget.removeDisconnectedDevice("probe-" + serial);
    }
}

TEST_F(BoardSelectionDeviceTest, TwoProbesWithOneDisplayNameAndARefill)
{
    // The serials differ only in their last character. Cut to six characters both read SAMESE, so
    // the rows have the same name and only the tool tips tell them apart.
    widget.addConnectedDevice("one-SAMESERIAL1", "KIT_GAMMA");
    widget.addConnectedDevice("two-SAMESERIAL2", "KIT_GAMMA");
    EXPECT_EQ(detectedRows(), (QStringList{"kit-gamma (SAMESE)", "kit-gamma (SAMESE)"}));
    EXPECT_EQ(detected()->child(0)->toolTip(0), "SAMESERIAL1");
    widget.removeDisconnectedDevice("two-SAMESERIAL2");
    ASSERT_EQ(detectedRows().size(), 1);
    // The first row of that name goes, whichever probe it came from.
    EXPECT_EQ(detected()->child(0)->toolTip(0), "SAMESERIAL2");

    widget.addConnectedDevice("three-X", "Unknown Device");
    BoardSelectionConfig config = kitConfig(lvxtest::boardKitFixture());
    // Filling again drops the detected devices together with the other rows, although the probe
    // was never reported as gone.
    widget.configure(config);
    EXPECT_EQ(detected(), nullptr);
    // The probe no longer has a row when its removal comes in. This must do no harm; the category
    // is there afterwards, empty and hidden.
    widget.removeDisconnectedDevice("three-X");
    ASSERT_NE(detected(), nullptr);
    EXPECT_TRUE(detected()->isHidden());
    EXPECT_EQ(detected()->childCount(), 0);
}

namespace {

// Every file the creation tool script can leave, by mode.
const QByteArray creatorScript = R"(#!/bin/sh
[ "$1" = "--create-from-mpn" ] || exit 50
dir="$2"
printf '%s\n' "$dir" > "$CREATOR_LOG"
board() {
    mkdir "$dir/TARGET_NEWKIT" &&
    printf '{"name": "newkit"}' > "$dir/TARGET_NEWKIT/props.json" &&
    : > "$dir/TARGET_NEWKIT/bsp.mk"
}
case "$CREATOR_MODE" in
    board) board; exit 0 ;;
    boardandfile) board; : > "$dir/notes.txt"; exit 0 ;;
    boardandfolder) board; mkdir "$dir/other"; exit 0 ;;
    nothing) exit 0 ;;
    loud) head -c 1048576 /dev/zero; board; exit 0 ;;
    crash) kill -9 $$ ;;
    sleep) printf '%s\n' $$ >> "$CREATOR_LOG"; exec sleep 1000 ;;
    *) exit "$CREATOR_MODE" ;;
esac
)";

// Answers the modal windows of a creation while it runs: message boxes are
// recorded and confirmed, the waiting dialog is closed once `closeWhen`
// holds (never without it). Looks once per event-loop turn and stops with
// the object.
class CreationWatcher
{
public:
    explicit CreationWatcher(std::function<bool()> closeWhen = {})
    {
        // Capturing `this` is fine without a context object, because the connection ends with the
        // timer, which is a member.
        QObject::connect(&m_timer, &QTimer::timeout, [this, closeWhen = std::move(closeWhen)] {
            // Looks again on the next turn if the window is not visible, so a dialog that is just
            // being set up or taken down is left alone.
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                boxes.append(box->windowTitle() + "|" + box->text());
                lvxtest::pressStandardButton(box, QMessageBox::Ok);
            } else if (modal->objectName() == "creatorWaitingDialog") {
                sawWaitingDialog = true;
                if (closeWhen && closeWhen())
                    modal->close();
            }
        });
        // An interval of 0 fires whenever the event loop has handled its other events. It also
        // fires in the nested loop of a modal dialog, which is the only way to act while the click
        // on the create button has not returned yet.
        m_timer.start(0);
    }

    QStringList boxes;
    bool sawWaitingDialog = false;

private:
    QTimer m_timer;
};

// A line of the log the script writes; empty until the whole line is there.
QString creatorLogLine(const QString &path, int line)
{
    QFile file(path);
    // Before the script's first write there is no file, which counts as a line that is not there
    // yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting gives at least one entry, even for an empty file, so there is always a last one to
    // drop. "a\nb" gives "a" and "b" and keeps only "a", as "b" may still be growing.
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    lines.removeLast(); // unfinished, or the empty rest after the last newline
    // An index past the end gives an empty string, not an error, so callers can poll for a line.
    return lines.value(line);
}

// Puts a shell script in the place of the creation tool. The script is told what to do by
// CREATOR_MODE and reports back through the file named in CREATOR_LOG. Both are environment
// variables, since the widget decides the command line.
class BoardCreationTest : public BoardSelectionTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tools.isValid());
        const QString script = tools.filePath("creator.sh");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(creatorScript);
        // Closed before it is used, so that the whole script is written out by the time it is run.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        storage.setCreatorTool(QFileInfo(script));
        // The tool inherits the environment of the test process, so the variables have to be set
        // before it is started.
        qputenv("CREATOR_LOG", tools.filePath("log").toUtf8());
        widget.setBspStorage(&storage);
        widget.setCreatorToolTimings({lvxtest::scaledMs(5000), 5, lvxtest::scaledMs(2000)});
        widget.configure(kitConfig(lvxtest::boardKitFixture()));
    }
    void TearDown() override
    {
        // The environment belongs to the whole process and not to the fixture, so it has to be
        // cleared for the tests that run later.
        qunsetenv("CREATOR_MODE");
        qunsetenv("CREATOR_LOG");
    }
    void create() { widget.findChild<QPushButton *>("createButton")->click(); }
    QString usedFolder() const { return creatorLogLine(tools.filePath("log"), 0); }

    QTemporaryDir tools;
    TemporaryStorageBSPs storage;
};

TEST_F(BoardCreationTest, OutcomeOfTheCreationTool)
{
    // Modes that are numbers become the exit code of the script. The other modes exit with 0 or,
    // for "crash", are ended by a signal.
    struct Case
    {
        const char *mode;
        QString box; // empty: none
        bool imported;
    };
    const QString error = QStringLiteral("Error|");
    // A spare file beside the board does no harm, but a second folder does, and so does no folder
    // at all. Code 198 ends without a message, 199 has a text of its own, and other codes such as
    // 7 are put into the message. "loud" writes 1 MiB first, so a tool whose output is piped and
    // never read would hang.
    const Case cases[] = {
        {"board", {}, true},
        {"boardandfile", {}, true},
        {"loud", {}, true},
        {"boardandfolder", error + "BSP hasn't been created in the temporary directory.", false},
        {"nothing", error + "BSP hasn't been created in the temporary directory.", false},
        {"198", {}, false},
        {"199", error + "Failed to create a BSP.", false},
        {"7", error + "Corvane returned an error code {7}.", false},
        {"crash", error + "Corvane crashed.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Refilling removes the "Import" row of the case before, so that its absence after a
        // failure means something.
        widget.configure(kitConfig(lvxtest::boardKitFixture()));
        tree()->setCurrentItem(row("KIT_ALPHA"));
        qputenv("CREATOR_MODE", c.mode);
        // Has to exist before create(), which comes back only after the dialogs are closed.
        CreationWatcher watcher;
        create();
        EXPECT_TRUE(watcher.sawWaitingDialog);
        EXPECT_EQ(watcher.boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        const QString folder = usedFolder();
        ASSERT_FALSE(folder.isEmpty());
        // An imported board is used from the temporary folder where it was made, so the folder
        // stays. After a failure it is removed.
        EXPECT_EQ(QFileInfo::exists(folder), c.imported);
        if (c.imported) {
            QTreeWidgetItem *current = tree()->currentItem();
            ASSERT_NE(current, nullptr);
            // The row shows the name without its prefix, NEWKIT for TARGET_NEWKIT, while the id
            // keeps the full path of the folder.
            EXPECT_EQ(current->text(0), "NEWKIT");
            EXPECT_EQ(current->parent()->text(0), "Import");
            const QString bsp = folder + "/TARGET_NEWKIT";
            EXPECT_EQ(current->data(0, BoardSelectionWidget::ItemIdRole).toString(), bsp);
            EXPECT_EQ(widget.findChild<QTextBrowser *>("textBrowserDescription")->toPlainText(),
                      QStringLiteral("This is an imported BSP, located at %1.").arg(bsp));
        } else {
            // A failed creation leaves the selection as it was and makes no empty "Import"
            // category.
            EXPECT_EQ(tree()->currentItem(), row("KIT_ALPHA"));
            EXPECT_EQ(row("Import"), nullptr);
        }
    }
}

TEST_F(BoardCreationTest, ClosingTheWaitingDialogEndsTheToolAndImportsNothing)
{
    qputenv("CREATOR_MODE", "sleep");
    // Closed only once the tool has logged its folder and process: a close
    // before the tool runs would check nothing.
    CreationWatcher watcher([this] { return !creatorLogLine(tools.filePath("log"), 1).isEmpty(); });
    create();
    EXPECT_TRUE(watcher.sawWaitingDialog);
    EXPECT_EQ(watcher.boxes, QStringList());
    const QString folder = usedFolder();
    ASSERT_FALSE(folder.isEmpty());
    // Cancelling cleans up like a failure: the folder the tool was given is gone, and nothing is
    // imported or reported.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(row("Import"), nullptr);
    const pid_t pid = creatorLogLine(tools.filePath("log"), 1).toInt();
    // Text that is not a number reads as 0, and kill with 0 means the whole process group of the
    // test, which exists and would mislead the check below.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process can be signalled. A result other
    // than 0 means it has ended.
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(BoardCreationTest, ToolThatCannotStartOrNoFolder)
{
    {
        SCOPED_TRACE("missing tool");
        // A path in the test folder where nothing was written, so starting it has to fail.
        storage.setCreatorTool(QFileInfo(tools.filePath("missing-tool")));
        CreationWatcher watcher;
        create();
        EXPECT_FALSE(watcher.sawWaitingDialog);
        EXPECT_EQ(watcher.boxes, QStringList{"Error|Failed to launch Corvane."});
    }
    {
        SCOPED_TRACE("no temporary folder");
        storage.setCreatorTool(QFileInfo(tools.filePath("creator.sh")));
        // The tool itself would work in this mode, so the failure can only come from the temporary
        // folder.
        qputenv("CREATOR_MODE", "board");
        // Kept apart from the value, because an unset variable and an empty one both read as an
        // empty array, but have to be restored differently.
        const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray oldTemp = qgetenv("TMPDIR");
        // A folder in which nothing can be made, even by root.
        qputenv("TMPDIR", "/proc");
        CreationWatcher watcher;
        create();
        // Restored before the checks, so that nothing that runs after this point looks for
        // temporary files in /proc.
        if (hadTemp)
            qputenv("TMPDIR", oldTemp);
        else
            qunsetenv("TMPDIR");
        EXPECT_FALSE(watcher.sawWaitingDialog);
        EXPECT_EQ(watcher.boxes, QStringList{"Error|Failed to launch Corvane."});
        // The script writes its log before anything else it does with the folder, so without a log
        // the tool was never started.
        EXPECT_FALSE(QFileInfo::exists(tools.filePath("log")));
        EXPECT_EQ(row("Import"), nullptr);
    }
}

class BoardImportTest : public BoardSelectionTest
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    // Makes a folder that looks like a board and gives its path. Only the presence of the other
    // files matters, so they hold a single letter; props.json is the one with real content, valid
    // unless a test passes something else.
    QString board(const QString &name, const QStringList &files, const QByteArray &props = R"({"name": "b"})")
    {
        const QString folder = root.filePath(name);
        QDir().mkpath(folder);
        for (const QString &file : files) {
            QFile out(folder + "/" + file);
            if (out.open(QIODevice::WriteOnly))
                out.write(file == "props.json" ? props : QByteArray("x"));
        }
        return folder;
    }
    // The boxes the selection showed, as "title|text".
    QStringList select(const QString &folder, int expectedBoxes = 1)
    {
        // The answers write into this list while the call below runs, so they must be used up or
        // timed out before it is returned.
        QStringList boxes;
        lvxtest::ModalResponder responder;
        // Queues the answers in advance, since a message box blocks the call that opens it. With 0
        // expected boxes nothing is queued.
        for (int i = 0; i < expectedBoxes; ++i) {
            responder.answerNext([&](QWidget *box) {
                if (auto *message = qobject_cast<QMessageBox *>(box))
                    boxes.append(message->windowTitle() + "|" + message->text());
                lvxtest::pressStandardButton(box, QMessageBox::Ok);
            });
        }
        // Calls the slot by its name through the meta-object system, which works even if it is not
        // public. It takes the place of a user's choice in the folder dialog and runs to its end
        // before the next line, as the widget lives in the same thread.
        QMetaObject::invokeMethod(&widget, "directorySelected", Q_ARG(QDir, QDir(folder)));
        // Let an unused answer run out, so that it does not outlive the responder.
        while (responder.answeredCount() < expectedBoxes && responder.failure().isEmpty())
            QCoreApplication::processEvents();
        return boxes;
    }
    QStringList importedRows() const
    {
        QTreeWidgetItem *header = row("Import");
        QStringList names;
        // Without an "Import" category the loop does not start, and the list is empty.
        for (int r = 0; header && r < header->childCount(); ++r)
            names.append(header->child(r)->text(0));
        return names;
    }

    QTemporaryDir root;
};

TEST_F(BoardImportTest, KindsAgainstTheAcceptanceFlags)
{
    const QString unsupported = "Error|This directory either does not contain a BSP, or the BSP is in "
                                "an unsupported format.";
    // In the table bsp.mk makes the difference: with it a folder is the newer layout, and without
    // it the older one, even if props.json is not there either.
    struct Case
    {
        const char *name;
        QStringList files;
        bool acceptOld;
        bool acceptNew;
        bool imported;
    };
    const Case cases[] = {
        {"older layout accepted", {"props.json"}, true, false, true},
        {"older layout refused", {"props.json"}, false, true, false},
        {"no props.json is the older layout", {"readme.txt"}, true, false, true},
        {"newer layout accepted", {"props.json", "bsp.mk"}, false, true, true},
        {"newer layout refused", {"props.json", "bsp.mk"}, true, false, false},
    };
    // Gives each case a folder of its own, TARGET_K1, TARGET_K2 and so on, so that no case meets a
    // folder that was used before.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoardSelectionConfig config = kitConfig(lvxtest::boardKitFixture());
        config.acceptBspGen1To3 = c.acceptOld;
        config.acceptBspGen4Plus = c.acceptNew;
        widget.configure(config);
        // A row is picked first, so that a refused folder can be seen to leave the selection
        // alone, and an accepted one to move it.
        tree()->setCurrentItem(row("KIT_BETA"));
        const QString folder = board(QStringLiteral("TARGET_K%1").arg(++n), c.files);
        const QStringList boxes = select(folder, c.imported ? 0 : 1);
        if (c.imported) {
            EXPECT_EQ(boxes, QStringList());
            EXPECT_EQ(importedRows(), QStringList{QStringLiteral("K%1").arg(n)});
            EXPECT_EQ(tree()->currentItem()->data(0, BoardSelectionWidget::ItemIdRole).toString(),
                      QDir(folder).absolutePath());
        } else {
            EXPECT_EQ(boxes, QStringList{unsupported});
            EXPECT_EQ(importedRows(), QStringList());
            EXPECT_EQ(tree()->currentItem(), row("KIT_BETA"));
        }
    }
}

TEST_F(BoardImportTest, BrokenEmptyAndRepeatedFolders)
{
    widget.configure(kitConfig(lvxtest::boardKitFixture()));
    // Valid JSON, but a list and not an object. The message has to name the file, so that the user
    // knows what to look at.
    const QString broken = board("TARGET_BROKEN", {"props.json"}, "[]");
    const QStringList boxes = select(broken);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Error|"));
    EXPECT_TRUE(boxes[0].contains("props.json")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith("\n"));
    EXPECT_EQ(importedRows(), QStringList());

    // The folder holds just a hidden file and counts as empty: it is passed over without a message
    // and without a row.
    const QString empty = board("TARGET_EMPTY", {".hidden"});
    EXPECT_EQ(select(empty, 0), QStringList());
    EXPECT_EQ(importedRows(), QStringList());

    const QString good = board("TARGET_GOOD", {"props.json", "bsp.mk"});
    EXPECT_EQ(select(good, 0), QStringList());
    // Moves the selection away before the same folder is chosen again. The repeat adds no second
    // row and does not move the selection back to GOOD.
    tree()->setCurrentItem(row("KIT_GAMMA"));
    EXPECT_EQ(select(good, 0), QStringList());
    EXPECT_EQ(importedRows(), QStringList{"GOOD"});
    EXPECT_EQ(tree()->currentItem(), row("KIT_GAMMA"));
}

TEST_F(BoardImportTest, EarlyAccessWarnsBeforeTheChooser)
{
    for (const bool eap : {false, true}) {
        SCOPED_TRACE(eap);
        BoardSelectionConfig config = kitConfig(lvxtest::boardKitFixture());
        config.eapMode = eap;
        widget.configure(config);
        // Collects the windows in the order they appear, so one comparison checks both the texts
        // and the order.
        QStringList seen;
        lvxtest::ModalResponder responder;
        const auto answer = [&](QWidget *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                // If the chooser were already open when the warning comes, "chooser" would be
                // noted first and the order would not match.
                const auto *open = widget.findChild<QFileDialog *>();
                if (open && open->isVisible())
                    seen.append("chooser");
                seen.append("box:" + box->windowTitle() + "|" + box->text());
                lvxtest::pressStandardButton(box, QMessageBox::Ok);
            }
        };
        // Queued only when a warning is expected, since an answer that is never used counts as a
        // failure of the responder.
        if (eap)
            responder.answerNext(answer);
        widget.findChild<QPushButton *>("importButton")->click();
        // The click returns while the chooser is still open, so it can be looked up and checked
        // here without a queued answer.
        auto *chooser = widget.findChild<QFileDialog *>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_TRUE(chooser->isVisible());
        seen.append("chooser");
        // Closed without a choice, so this round imports nothing.
        chooser->reject();
        const QStringList expected = eap ? QStringList{"box:Check your BSP|You're currently in EAP mode. Before "
                                                       "importing the BSP, make sure it's supported by the "
                                                       "active EAP. Otherwise, you might encounter issues later "
                                                       "when working with the project.",
                                                       "chooser"}
                                         : QStringList{"chooser"};
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(responder.failure().isEmpty());
    }
}

TEST_F(BoardImportTest, BrowsingForTheParentFolder)
{
    // Only a real change of the folder counts as an edit. Cancelling, or confirming the folder
    // already shown, leaves it automatic.
    struct Case
    {
        const char *name;
        QString answer; // empty: cancelled
        bool keepsAutomatic;
    };
    const QString shown = root.filePath("shown");
    const QString other = root.filePath("other");
    QDir().mkpath(shown);
    QDir().mkpath(other);
    const Case cases[] = {
        {"cancelled", {}, true},
        {"the folder shown", shown, true},
        {"another folder", other, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoardSelectionConfig config = kitConfig(lvxtest::boardKitFixture());
        config.parentDirectory = shown;
        config.autoParentDirectory = true;
        // Gives a folder that no case chooses. Finding /auto in the field therefore means that the
        // automatic folder was put there.
        config.parentDirectoryFor = [](std::shared_ptr<const ManifestItem>) { return QStringLiteral("/auto"); };
        widget.configure(config);
        // Set by code and not typed, so it does not count as an edit by the user; the cancelled
        // case below depends on that.
        directoryEdit()->setText(shown);
        QString caption;
        lvxtest::ModalResponder responder;
        // Queued before the click, because the dialog blocks until it is closed.
        responder.answerNext([&](QWidget *dialog) {
            caption = dialog->windowTitle();
            lvxtest::fillFileDialog(dialog, c.answer);
        });
        widget.findChild<QPushButton *>("directoryBrowseButton")->click();
        ASSERT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
        EXPECT_EQ(caption, "Select Parent Directory");
        // Compared as folders and not as text, so another spelling of the same path still passes.
        EXPECT_EQ(QDir(directoryEdit()->text()), QDir(c.answer.isEmpty() ? shown : c.answer));
        // Automatic folders show in the field when another board is picked.
        tree()->setCurrentItem(row("KIT_ALPHA"));
        // Compares two truth values, so the test fails both when an automatic folder stops
        // following and when a chosen one is overwritten.
        EXPECT_EQ(directoryEdit()->text() == "/auto", c.keepsAutomatic);
    }
}

} // namespace

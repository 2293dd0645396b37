// The library selection widget over a real manifest database: the fill, the
// filter, marking existing libraries and reading the selection back.
#include "queryapi/app/assetrequest.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/version.h"
#include "support/gui/linkclick.h"
#include "support/gui/urlcapture.h"
#include "support/gui/windowwait.h"
#include "support/queryapi/manifestbuilders.h"
#include "toolkit/widgets/filterbox.h"
#include "toolkit/widgets/librarywidget.h"
#include "toolkit/widgets/lvxcombobox.h"
#include "toolkit/widgets/setuplauncher.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>


using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::AssetRequest;
using varentek::lvx::lvxqueryapi::ManifestDb;
using varentek::lvx::lvxqueryapi::ManifestDbMaker;
using varentek::lvx::lvxqueryapi::ManifestItemPtr;
using varentek::lvx::lvxqueryapi::Version;
using lvxtest::GroupSpec;
using lvxtest::ItemSpec;

namespace {

// One library as the tests describe it: the group, the commits that become its versions, and its
// availability, where 0 leaves the row usable and 1 or 2 make it unavailable.
struct LibSpec
{
    GroupSpec group;
    QStringList commits;
    int availability = 0;
};

// Derives the version number from the commit, so "release-v2.0.0" gets the number "2.0.0". A
// commit without that prefix, such as "dropped-v1", is used unchanged. The temporary copy is
// needed because remove() edits the string in place.
ItemSpec libVersion(const QString &commit)
{
    ItemSpec spec;
    spec.commit = commit;
    spec.num = QString(commit).remove("release-v");
    return spec;
}

// Alpha and Gamma (unavailable, 1) under "Middleware", Delta (unavailable,
// 2) and Epsilon (only versions that the test filter drops) under "Network",
// Beta without category, and a hidden group.
std::shared_ptr<ManifestDb> libraryDb()
{
    const QList<LibSpec> specs{
        {GroupSpec().withId("lib-alpha").withName("Alpha").withUri("https://example.com/repos/alpha.git")
             .withDescription("Alpha text").withCategory("Middleware"),
         {"release-v1.0.0", "release-v2.0.0", "release-v3.0.0"}},
        {GroupSpec().withId("lib-beta").withName("Beta").withUri("https://example.com/repos/beta.git")
             .withDescription("keeps the zebra").withCategory(""),
         {"release-v1.0.0"}},
        {GroupSpec().withId("lib-gamma").withName("Gamma").withUri("https://example.com/repos/gamma.git")
             .withDescription("Gamma text").withCategory("Middleware"),
         {"release-v1.0.0"}, 1},
        {GroupSpec().withId("lib-delta").withName("Delta").withUri("https://example.com/repos/delta.git")
             .withDescription("Delta text").withCategory("Network"),
         {"release-v1.0.0"}, 2},
        {GroupSpec().withId("lib-eps").withName("Epsilon").withUri("https://example.com/repos/eps.git")
             .withDescription("Eps text").withCategory("Network"),
         {"dropped-v1"}},
        {GroupSpec().withId("lib-hidden").withName("Hidden").withUri("https://example.com/repos/hidden.git")
             .withCategory("Network").withHidden(true),
         {"release-v1.0.0"}},
    };
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.0.0")));
    for (const LibSpec &spec : specs) {
        const auto group = lvxtest::makeLibGroup(spec.group);
        for (const QString &commit : spec.commits)
            lvxtest::addLibItem(group, libVersion(commit));
        group->setAvailability(spec.availability);
        // An empty result means the group was added. EXPECT is used because an ASSERT macro
        // returns without a value and so cannot stand in a function that returns one.
        EXPECT_TRUE(db->addGroup(group, 2).isEmpty());
    }
    return db;
}

// The version filter passed to populate(). Epsilon's only commit starts with "dropped", so the
// group is left without a version and gets no row.
bool keepsReleases(const ManifestItemPtr &item)
{
    return !item->commit().startsWith("dropped");
}

// Each test gets its own database and widget. The helpers read the tree through object names and
// column numbers: 0 is the name with its check box, 1 the Shared box and 2 the version list.
class LibraryWidgetTest : public ::testing::Test
{
protected:
    // Fills should go through here, because populate() leaves the filter run in the event queue.
    // Rows read before that run has been processed may still have the wrong hidden state.
    void fill(bool shared)
    {
        widget.populate(db, shared, keepsReleases);
        QCoreApplication::processEvents(); // the queued filter run
    }

    QTreeWidget *tree() const { return widget.findChild<QTreeWidget *>("treeWidget"); }
    QTreeWidgetItem *row(const QString &name) const
    {
        // The search covers categories as well as libraries and compares the name column exactly.
        // An absent name gives null, which the tests use to show that a library was left out.
        const auto found = tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    QCheckBox *sharedBox(const QString &name) const
    {
        return qobject_cast<QCheckBox *>(tree()->itemWidget(row(name), 1));
    }
    QComboBox *versions(const QString &name) const
    {
        return qobject_cast<QComboBox *>(tree()->itemWidget(row(name), 2));
    }
    // Lists what the filter leaves, in tree order, with a colon marking a category: "Middleware:",
    // "Alpha", "Gamma". A hidden category is skipped along with its children. Collapsed groups are
    // still listed, since only the hidden flag counts.
    QStringList shownRows() const
    {
        QStringList names;
        for (int top = 0; top < tree()->topLevelItemCount(); ++top) {
            QTreeWidgetItem *category = tree()->topLevelItem(top);
            if (category->isHidden())
                continue;
            names << category->text(0) + ":";
            for (int index = 0; index < category->childCount(); ++index) {
                if (!category->child(index)->isHidden())
                    names << category->child(index)->text(0);
            }
        }
        return names;
    }
    // Sends a real mouse click, so the tree's own rules decide whether the box changes. Calling
    // setCheckState() would bypass them.
    void clickCheckBox(const QString &name)
    {
        QTreeWidgetItem *item = row(name);
        // The row's rectangle is in viewport coordinates and must lie in the visible part to be
        // clickable, so scrolling comes before measuring.
        tree()->scrollToItem(item);
        const QRect rect = tree()->visualItemRect(item);
        // The check box sits at the start of the name column, after the indent.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 8, rect.center().y()));
    }
    // Turns requests into short texts such as "alpha@release-v2.0.0#0", that is name, commit and
    // location kind, so that a failed comparison prints something readable instead of pointers.
    QList<QString> requestTexts(const QList<std::shared_ptr<AssetRequest>> &requests) const
    {
        QList<QString> texts;
        for (const auto &request : requests)
            texts << request->repoName() + "@" + request->commit() + "#" + QString::number(request->locationKind());
        return texts;
    }

    // The database is declared before the widget and therefore outlives it when the test object is
    // destroyed.
    std::shared_ptr<ManifestDb> db = libraryDb();
    LibraryWidget widget{nullptr, nullptr};
};

// The widget's picture with the tool tip of the tool bar's action drawn
// under its button, as the user sees it on hovering.
void saveWithToolTip(QToolBar *bar, int action, const QString &file)
{
    QWidget *button = bar->widgetForAction(bar->actions().at(action));
    QWidget *window = bar->window();
    // The same spot is needed twice: in window coordinates for drawing into the picture, and in
    // global coordinates for showing the tip on screen.
    const QPoint at = button->mapTo(window, QPoint(0, button->height() + 4));
    QToolTip::showText(button->mapToGlobal(QPoint(0, button->height() + 4)), button->toolTip(), button);
    QWidget *tip = nullptr;
    // A tool tip is a top-level window of its own, so grabbing the widget's window does not
    // include it. Its class is private to Qt, which leaves the class name as the way to find it.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible())
            tip = top;
    }
    // This ends only the helper. The calling test goes on, marked as failed.
    ASSERT_NE(tip, nullptr);
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    painter.drawPixmap(at, tip->grab());
    // Painting has to be finished before the pixmap is saved.
    painter.end();
    EXPECT_TRUE(picture.save(file));
    QToolTip::hideText();
}

// Only the address, commit and kind differ between requests. Name and path are the same for all of
// them, so rows must be told apart by the address.
std::shared_ptr<AssetRequest> request(const QString &url, const QString &commit, int kind)
{
    return std::make_shared<AssetRequest>(QUrl(url), commit, QString("asset"), kind, QString("libs/asset"), false);
}

} // namespace

TEST_F(LibraryWidgetTest, FillListsGroupsByCategoryWithUnavailableRowsGrey)
{
    widget.resize(900, 400);
    // The widget must be on screen, because isVisible() on the notice label is false for as long
    // as its window is hidden.
    widget.show();
    fill(true);
    // A library without category goes under "<Unspecified group>", and the categories come in
    // alphabetical order with that one first. Network lists Delta alone: Hidden is flagged as
    // hidden, and Epsilon has lost its only version to the filter.
    EXPECT_EQ(shownRows(), (QStringList{"<Unspecified group>:", "Beta", "Middleware:", "Alpha", "Gamma",
                                        "Network:", "Delta"}));
    EXPECT_FALSE(tree()->isColumnHidden(1));
    EXPECT_EQ(row("Hidden"), nullptr);
    EXPECT_EQ(row("Epsilon"), nullptr);
    // Enabled and nothing more: a category row can be neither selected nor checked.
    EXPECT_EQ(tree()->topLevelItem(0)->flags(), Qt::ItemIsEnabled);

    QComboBox *alpha = versions("Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->objectName(), "combobox_Alpha");
    EXPECT_EQ(alpha->count(), 3);
    EXPECT_EQ(alpha->currentIndex(), 0);
    // The name column also carries the data that identifies the library: its id in the first user
    // role and its address in the next.
    EXPECT_EQ(row("Alpha")->data(0, Qt::UserRole).toString(), "lib-alpha");
    EXPECT_EQ(row("Alpha")->data(0, Qt::UserRole + 1).toString(), "https://example.com/repos/alpha.git");
    EXPECT_EQ(row("Alpha")->checkState(0), Qt::Unchecked);

    struct Case
    {
        const char *name;
        int availability;
    } cases[] = {{"Gamma", 1}, {"Delta", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem *item = row(c.name);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable);
        // An unavailable row has no check state at all, which is different from an unchecked one.
        // The view draws no box for it, and reading the selection cannot take it for a choice.
        EXPECT_FALSE(item->data(0, Qt::CheckStateRole).isValid());
        EXPECT_FALSE(item->icon(0).isNull());
        EXPECT_EQ(item->foreground(0).color(), QPalette().color(QPalette::Disabled, QPalette::Text));
        // The expected text comes from the toolkit's own function, so this checks that the right
        // text is in all three columns and does not pin its wording.
        const QString tip = unavailableText(LibraryWidget::tr("library"), c.availability);
        for (int column : {0, 1, 2})
            EXPECT_EQ(item->toolTip(column), tip);
        EXPECT_FALSE(sharedBox(c.name)->isEnabled());
        // A click does not check it.
        clickCheckBox(c.name);
        EXPECT_FALSE(item->data(0, Qt::CheckStateRole).isValid());
        // Current, it shows its notice.
        tree()->setCurrentItem(item);
        // Although it cannot be checked, an unavailable row can still become current, and that is
        // what brings up the notice.
        auto *label = widget.findChild<QLabel *>("warningLabel");
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), noticeText(LibraryWidget::tr("library"), c.availability));
    }
    // Moving on to an available library has to take the notice away again.
    tree()->setCurrentItem(row("Alpha"));
    EXPECT_FALSE(widget.findChild<QLabel *>("warningLabel")->isVisible());
}

// The description pane shows downloaded manifest text: a clicked link opens
// web pages only, and the pane never navigates away from the description.
TEST(LibraryWidgetLinks, DescriptionLinksOpenOnlyWebPages)
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.0.0")));
    // The name contains markup and the description real links, because the two are treated
    // differently: the name must appear literally, while the description is shown as rich text.
    const auto group = lvxtest::makeLibGroup(
        GroupSpec()
            .withId("lib-links")
            .withName("Links <b>two</b>")
            .withUri("https://example.com/repos/links.git")
            .withCategory("Middleware")
            .withDescription("<a href=\"https://example.com/lib\">web page</a> "
                             "<a href=\"file:///tmp/lib.sh\">local file</a> "
                             "<a href=\"custom-scheme:run\">custom scheme</a>"));
    lvxtest::addLibItem(group, libVersion("release-v1.0.0"));
    ASSERT_TRUE(db->addGroup(group, 2).isEmpty());
    LibraryWidget widget{nullptr, nullptr};
    widget.populate(db, true, keepsReleases);
    // Lets the queued filter run finish, as fill() does for the other tests.
    QCoreApplication::processEvents();
    widget.resize(900, 400);
    widget.show();
    // The clicks below aim at the place where a text is drawn, which needs a window that is really
    // shown and laid out.
    ASSERT_TRUE(lvxtest::waitForWindowExposed(&widget));
    auto *tree = widget.findChild<QTreeWidget *>("treeWidget");
    const auto rows = tree->findItems("Links <b>two</b>", Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_EQ(rows.size(), 1);
    // Making the row current is what puts its description into the pane.
    tree->setCurrentItem(rows.first());
    auto *browser = widget.findChild<QTextBrowser *>("textBrowserDescription");
    ASSERT_NE(browser, nullptr);
    // With both settings off, the browser follows no link by itself and only reports the click,
    // which leaves the decision to the widget.
    EXPECT_FALSE(browser->openLinks());
    EXPECT_FALSE(browser->openExternalLinks());
    // The name is a plain value, shown as it stands.
    EXPECT_TRUE(browser->toPlainText().startsWith("Links <b>two</b>")) << browser->toPlainText().toStdString();

    struct Case
    {
        const char *text;
        const char *opened; // "" when nothing opens
    };
    const Case cases[] = {
        {"web page", "https://example.com/lib"},
        {"local file", ""},
        {"custom scheme", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The schemes that must not open are captured too, so a wrongly opened file or custom link
        // would be recorded in the list and fail the check. A new capture for each case starts
        // with an empty list.
        lvxtest::UrlCapture capture(QStringList{"https", "file", "custom-scheme"});
        // The whole content is compared before and after the click, which would reveal the pane
        // navigating to the link's target.
        const QString before = browser->toHtml();
        ASSERT_TRUE(lvxtest::clickTextOf(browser, c.text));
        EXPECT_EQ(capture.urls(), QString(c.opened).isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(c.opened)});
        EXPECT_EQ(browser->toHtml(), before);
    }
}

TEST_F(LibraryWidgetTest, RefillEmptiesTheDescriptionAndHidesTheNotice)
{
    widget.resize(900, 400);
    widget.show();
    struct Case
    {
        const char *name;
        bool notice;
    } cases[] = {{"Alpha", false}, {"Gamma", true}, {"Delta", true}};
    // Label and pane are looked up once, outside the loop, because a refill replaces the tree's
    // rows and not these two widgets.
    auto *label = widget.findChild<QLabel *>("warningLabel");
    auto *description = widget.findChild<QTextBrowser *>("textBrowserDescription");
    ASSERT_NE(description, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fill(true);
        tree()->setCurrentItem(row(c.name));
        // This and the next check establish the starting state. Without them, the checks after the
        // refill would also pass if nothing had ever been shown.
        ASSERT_TRUE(description->toPlainText().contains(c.name));
        ASSERT_EQ(label->isVisible(), c.notice);
        fill(true);
        // The refill replaces the rows, so no row is current afterwards, and neither text nor
        // notice of the old one may remain.
        EXPECT_EQ(tree()->currentItem(), nullptr);
        EXPECT_TRUE(description->toPlainText().isEmpty());
        EXPECT_FALSE(label->isVisible());
    }
}

TEST_F(LibraryWidgetTest, OneLibraryChangedPerUserChangeAfterRepeatedFills)
{
    widget.resize(900, 400);
    widget.show();
    // The spy is in place before the first fill, so the zero below covers three fills and one
    // marking: changes made by the program do not count as changes by the user.
    QSignalSpy changed(&widget, &LibraryWidget::libraryChanged);
    fill(false);
    fill(true);
    // Filling several times matters here. If each fill connected its signals again without
    // releasing the old connections, a single click after three fills would be reported three
    // times.
    fill(true);
    EXPECT_FALSE(tree()->isColumnHidden(1)); // shown again after a fill without Shared
    widget.setSelectedLibraries({request("https://example.com/repos/beta.git", "release-v1.0.0", 1)});
    EXPECT_EQ(changed.count(), 0);

    struct Case
    {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"check box", [&] { clickCheckBox("Alpha"); }},
        {"Shared box", [&] { sharedBox("Alpha")->click(); }},
        {"version", [&] { versions("Alpha")->setCurrentIndex(2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each change is counted by itself. The three act on the same row in turn and none of them
        // undoes the check set by the first, as the check after the loop confirms.
        changed.clear();
        c.change();
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(row("Alpha")->checkState(0), Qt::Checked);
    fill(false);
    EXPECT_TRUE(tree()->isColumnHidden(1));
}

TEST_F(LibraryWidgetTest, FilterMatchesNamesAndDescriptions)
{
    fill(false);
    auto *filter = widget.findChild<KeySwitchableFilterBox *>("lineEditFilter");
    struct Case
    {
        const char *pattern;
        QStringList shown;
    } cases[] = {
        {"alp", {"Middleware:", "Alpha"}},
        {"zebra", {"<Unspecified group>:", "Beta"}},
        {"(", {}},
        {"", {"<Unspecified group>:", "Beta", "Middleware:", "Alpha", "Gamma", "Network:", "Delta"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        filter->lineEdit()->setText(c.pattern);
        // No event processing is needed here: unlike a fill, an edit of the filter text takes
        // effect before setText() returns.
        EXPECT_EQ(shownRows(), c.shown);
    }

    // Show/Hide keeps the checked rows; unchecking hides only on the next run.
    row("Alpha")->setCheckState(0, Qt::Checked);
    row("Beta")->setCheckState(0, Qt::Checked);
    // From here on a row needs both a check mark and a match with the filter text.
    widget.setHideExcludedLibs(true);
    EXPECT_EQ(shownRows(), (QStringList{"<Unspecified group>:", "Beta", "Middleware:", "Alpha"}));
    row("Beta")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(shownRows(), (QStringList{"<Unspecified group>:", "Beta", "Middleware:", "Alpha"}));
    // Editing the text starts the next run. "a" also matches Beta and Gamma, but Beta is unchecked
    // by now and Gamma cannot be checked, so only Alpha is left.
    filter->lineEdit()->setText("a");
    EXPECT_EQ(shownRows(), (QStringList{"Middleware:", "Alpha"}));
}

TEST_F(LibraryWidgetTest, MarkingLocksRowsAndSelectionComesBackAsRequests)
{
    fill(true);
    // Four different situations: an address found in no row, a known address and commit, a known
    // address with an unknown commit, and a library named by its id that is unavailable.
    const auto unknown = request("https://example.com/repos/unknown.git", "release-v1.0.0", 1);
    const auto alpha = request("https://example.com/repos/alpha.git", "release-v2.0.0", 0);
    const auto beta = request("https://example.com/repos/beta.git", "no-such-commit", 1);
    const auto gamma = AssetRequest::create("LVX:lib-gamma", "release-v1.0.0", "libs/gamma", false);
    ASSERT_TRUE(gamma);
    EXPECT_EQ(gamma->locationKind(), 4);
    const auto marked = widget.setSelectedLibraries({unknown, alpha, beta, gamma});
    // The result holds the same request objects that were passed in, without the unknown one.
    // Gamma counts as found although its row cannot be checked, and Beta counts despite its
    // unknown commit.
    EXPECT_EQ(marked, (QList<std::shared_ptr<AssetRequest>>{alpha, beta, gamma}));

    EXPECT_EQ(row("Alpha")->checkState(0), Qt::Checked);
    // A marked library is locked: the row, its version list and its Shared box are all disabled,
    // so the user cannot change or deselect it.
    EXPECT_FALSE(row("Alpha")->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(versions("Alpha")->currentIndex(), 1);
    EXPECT_FALSE(versions("Alpha")->isEnabled());
    // Kind 0 leaves the Shared box off and kind 1 switches it on, as the check on Beta shows.
    EXPECT_FALSE(sharedBox("Alpha")->isChecked());
    EXPECT_FALSE(sharedBox("Alpha")->isEnabled());
    // An unknown commit leaves the version list at its first entry. The request read back for Beta
    // therefore names release-v1.0.0 and not the commit that was asked for.
    EXPECT_EQ(versions("Beta")->currentIndex(), 0);
    EXPECT_TRUE(sharedBox("Beta")->isChecked());

    // The selection is read from the rows, so it follows the tree's order, Beta before Alpha, and
    // not the order of the marking. Gamma is missing because an unavailable row has no check mark.
    EXPECT_EQ(requestTexts(widget.getSelectedLibraries()),
              (QList<QString>{"beta@release-v1.0.0#1", "alpha@release-v2.0.0#0"}));

    // A new marking releases the old rows.
    widget.setSelectedLibraries({});
    // An empty marking shows that earlier locks and check marks are undone, not added to.
    EXPECT_TRUE(row("Alpha")->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(row("Alpha")->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(versions("Alpha")->isEnabled());

    // Without Shared every request is kind 1.
    fill(false);
    widget.setSelectedLibraries({alpha});
    EXPECT_EQ(requestTexts(widget.getSelectedLibraries()), (QList<QString>{"alpha@release-v2.0.0#1"}));
}

TEST_F(LibraryWidgetTest, ArrowKeysMoveBetweenFilterAndTree)
{
    widget.show();
    // Focus can only move between the two widgets while their window is active.
    QApplication::setActiveWindow(&widget);
    fill(false);
    auto *filter = widget.findChild<KeySwitchableFilterBox *>("lineEditFilter");
    filter->lineEdit()->setFocus();
    QTest::keyClick(filter->lineEdit(), Qt::Key_Down);
    EXPECT_TRUE(tree()->hasFocus());
    // Up leaves the tree only from the first shown top-level row, so that row is made current
    // first. From a lower row the key would just move the selection.
    tree()->setCurrentItem(tree()->topLevelItem(0));
    QTest::keyClick(tree(), Qt::Key_Up);
    EXPECT_TRUE(filter->lineEdit()->hasFocus());
}

TEST_F(LibraryWidgetTest, MinimumHeightFollowsTheShownRowsOnlyWithAutoHeightAndShowHide)
{
    widget.resize(900, 400);
    widget.show();
    fill(false);
    row("Alpha")->setCheckState(0, Qt::Checked);
    // A library row is as tall as the version list inside it. This separate combo box has the same
    // settings, so its size hint gives the expected row height without reading it from the tree
    // under test.
    LvxComboBox probe;
    probe.setFocusPolicy(Qt::StrongFocus);
    probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const int rowHeight = probe.minimumSizeHint().height();

    struct Case
    {
        const char *name;
        bool autoHeight;
        bool showHide;
        bool sized;
    } cases[] = {
        {"neither", false, false, false},
        {"auto height only", true, false, false},
        {"Show/Hide only", false, true, false},
        {"both", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        widget.setHideExcludedLibs(c.showHide);
        widget.setAutoAdjustHeight(c.autoHeight);
        // Zero is the minimum height of a widget nobody has set one for, so the first three cases
        // also show that the tree is not sized unless both settings are on.
        int expected = 0;
        if (c.sized) {
            // Only Alpha under Middleware is shown.
            QTreeWidgetItem *category = row("Alpha")->parent();
            // Header, category row and a single library row, plus 10. Alpha is the only checked
            // library, so no other row adds to the height.
            expected = tree()->header()->height() + tree()->visualItemRect(category).height() + rowHeight + 10;
        }
        EXPECT_EQ(tree()->minimumHeight(), expected);
    }
}

// The tool bar's buttons take no focus: each action has a key that works from
// the filter and from the list, named in its tool tip. The rows run in turn,
// each from the state the one before left.
TEST_F(LibraryWidgetTest, ToolBarKeysWorkFromTheFilterAndTheList)
{
    widget.resize(900, 400);
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(lvxtest::waitForWindowActive(&widget));
    fill(false);
    // Alpha is the one checked library, which makes the full list and the shortened one differ.
    row("Alpha")->setCheckState(0, Qt::Checked);
    const QStringList all{"<Unspecified group>:", "Beta", "Middleware:", "Alpha", "Gamma", "Network:", "Delta"};
    const QStringList checked{"Middleware:", "Alpha"};
    auto *filter = widget.findChild<KeySwitchableFilterBox *>("lineEditFilter")->lineEdit();
    // Counts the expanded top-level rows, including hidden ones. This is why the number stays at 3
    // while excluded libraries are out of sight.
    const auto expandedGroups = [this] {
        int expanded = 0;
        for (int top = 0; top < tree()->topLevelItemCount(); ++top)
            expanded += tree()->topLevelItem(top)->isExpanded() ? 1 : 0;
        return expanded;
    };
    const int groups = tree()->topLevelItemCount();
    ASSERT_EQ(groups, 3);
    // Starts with every group open, so that the first row of the table has something to collapse.
    widget.expandAll();

    QMap<QString, QString> toolTips;
    for (QAction *action : widget.findChild<QToolBar *>()->actions())
        toolTips.insert(action->text(), action->toolTip());
    const QMap<QString, QString> expectedToolTips{
        {"&Show/Hide excluded libraries", "Show/Hide excluded libraries (Ctrl+Shift+H)"},
        {"&Collapse All", "Collapse All (Ctrl+-)"},
        {"&Expand All", "Expand All (Ctrl++)"},
    };
    // Comparing whole maps also catches an added or missing action. The keys are the action texts
    // with their & marks, and the tool tips repeat them without the mark and with the shortcut in
    // brackets.
    EXPECT_EQ(toolTips, expectedToolTips);
    const QString shots = qEnvironmentVariable("LVX_SCREENSHOT_DIR");
    // The picture is made only if the environment variable names a folder. An ordinary run skips
    // it, and the checks do not depend on it.
    if (!shots.isEmpty())
        saveWithToolTip(widget.findChild<QToolBar *>(), 1, shots + "/librarywidget-keytip.png");

    struct Case
    {
        const char *name;
        QWidget *focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expandedAfter;
        QStringList shownAfter;
    };
    // The number of open groups runs 0, 3, 0, 3 and then stays at 3, because the last two rows
    // only toggle the excluded libraries. Each key is tried from both the list and the filter, so
    // reordering or removing a row changes what the following ones start from.
    const Case cases[] = {
        {"Ctrl+- in the list collapses every group", tree(), Qt::Key_Minus, Qt::ControlModifier, 0, all},
        {"Ctrl++ in the filter expands every group", filter, Qt::Key_Plus, Qt::ControlModifier, groups, all},
        {"Ctrl+- in the filter collapses every group", filter, Qt::Key_Minus, Qt::ControlModifier, 0, all},
        {"Ctrl++ in the list expands every group", tree(), Qt::Key_Plus, Qt::ControlModifier, groups, all},
        {"Ctrl+Shift+H in the list hides the excluded libraries", tree(), Qt::Key_H,
         Qt::ControlModifier | Qt::ShiftModifier, groups, checked},
        {"Ctrl+Shift+H in the filter shows them again", filter, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier,
         groups, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.focus->setFocus();
        if (c.focus == tree())
            tree()->setCurrentItem(tree()->topLevelItem(1));
        QTest::keyClick(c.focus, c.key, c.modifiers);
        // All groups: the list's own Minus and Plus would fold only the current one.
        EXPECT_EQ(expandedGroups(), c.expandedAfter);
        EXPECT_EQ(shownRows(), c.shownAfter);
    }
}

/*
 * Checks how a view folder is picked under a part folder, and how a slot turns a path and a loader
 * into a kept state that tells "no file", "loaded" and "failed" apart. Small cases drive the slot
 * alone with a counting loader; later tests put real readers and views on files written to a
 * temporary tree. A request fills the slot on first use and repeats that outcome afterwards, while
 * a reload or a fresh read goes to the loader again and leaves the slot as it was. Views form a
 * chain through their parents, and a lookup walks it until one view lists the file.
 */
#include "devicedb/readers/connectionsreader.h"
#include "devicedb/readers/ipblocksreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/partslot.h"
#include "devicedb/views/viewkinds.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "toolkit/xmlparseexception.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewhobto;

namespace {

// The least a slot can hold: the path tells the tests which path reached the loader.
struct SlotModel
{
    QString path;
};

// A loader that counts its calls and answers as told.
struct CountingLoader
{
    // Failure comes back as a status and Throw leaves as an exception; the tests expect the slot
    // to turn both into a status with code -1.
    enum class Outcome { Success, Failure, Throw };

    Outcome outcome = Outcome::Success;
    // Raised before the outcome is looked at, so failed and throwing loads count as well.
    int calls = 0;

    // The returned function captures this, so the CountingLoader must outlive every slot built
    // from it. The tests declare it before the slot for that reason.
    ZvPartLoader<SlotModel> loader()
    {
        return [this](const QString &path, bool) -> ZvPartFileResult<SlotModel> {
            ++calls;
            // The slot's message is built from these arguments: path, 1, 2 and "boom" come back as
            // "<path>(1,2): boom".
            if (outcome == Outcome::Throw)
                throw varentek::lvx::shared_toolkit::xml_utils::XmlParseException(path, 1, 2, QStringLiteral("boom"));
            if (outcome == Outcome::Failure)
                return failureStatus(QStringLiteral("cannot read ") + path);
            return std::make_shared<SlotModel>(SlotModel{path});
        };
    }
};

// The children are pasted in unescaped, so they must be well-formed elements. With none, the view
// is valid but names no part files.
QByteArray hobtoViewXml(const QByteArray &children)
{
    return "<?xml version=\"1.0\"?>\n<View xmlns=\"http://www.varentek.com/xsd/zvhobtoview_v1\">\n" + children
        + "</View>\n";
}

} // namespace

// The version limit depends on the kind: studio_5.1 is taken while hobto_5.0 is passed over. A
// folder above the limit is ignored rather than fatal, so hobto beside hobto_5.0 still wins. The
// version is chosen before view.xml is looked for: with hobto_3.1 complete and hobto_4.0 lacking
// the file, the result is no view, not a step back to 3.1.
TEST(ViewFolders, FactoriesChooseTheNewestSupportedFolderWithAViewXml)
{
    struct Case
    {
        const char *name;
        ZvViewKind kind;
        // Folders under the part folder; a trailing "!" marks one without view.xml.
        std::vector<const char *> folders;
        // Empty: no view.
        const char *chosen;
    } cases[] = {
        {"plain", ZvViewKind::Hobto, {"hobto"}, "hobto"},
        {"versioned beats plain", ZvViewKind::Hobto, {"hobto", "hobto_4.2"}, "hobto_4.2"},
        {"versioned alone", ZvViewKind::Hobto, {"hobto_4.2"}, "hobto_4.2"},
        {"above the limit", ZvViewKind::Hobto, {"hobto_5.0"}, ""},
        {"above the limit beside plain", ZvViewKind::Hobto, {"hobto", "hobto_5.0"}, "hobto"},
        {"single number is no version", ZvViewKind::Hobto, {"hobto_4"}, ""},
        {"newest without view.xml", ZvViewKind::Hobto, {"hobto_3.1", "hobto_4.0!"}, ""},
        {"studio 5", ZvViewKind::Studio, {"studio", "studio_5.1"}, "studio_5.1"},
        {"studio 6", ZvViewKind::Studio, {"studio_6.0"}, ""},
        {"module 1", ZvViewKind::Module, {"module_1.3", "module_2.0"}, "module_1.3"},
        {"qspi 2", ZvViewKind::Qspi, {"qspi_2.0"}, ""},
        {"other kind", ZvViewKind::Qspi, {"hobto"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        for (QString folder : c.folders) {
            // "hobto_4.0!" makes an empty part/hobto_4.0; other names get a view.xml, which
            // creates the folder on the way.
            if (folder.endsWith(u'!'))
                tree.makeDir(QStringLiteral("part/") + folder.chopped(1));
            else
                tree.writeFile(QStringLiteral("part/%1/view.xml").arg(folder), hobtoViewXml({}));
        }
        const std::optional<QString> found = findKindViewFolder(tree.path(QStringLiteral("part")), c.kind);
        if (*c.chosen == 0) {
            EXPECT_FALSE(found);
            continue;
        }
        // An assertion rather than an expectation, because found is dereferenced right after.
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, QDir(tree.path(QStringLiteral("part/") + c.chosen)).absolutePath());
        // The factory must agree with the folder search, and a null parent makes the view the top
        // of its chain.
        if (c.kind == ZvViewKind::Hobto) {
            const std::unique_ptr<ZvHobtoView> view = makeHobtoView(tree.path(QStringLiteral("part")), nullptr, false);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->viewFolder(), *found);
            EXPECT_EQ(view->parentView(), nullptr);
        }
    }
}

// Each case asks the same slot twice and expects equal answers, with the path source and the
// loader run at most once between them.
TEST(PartSlots, LoadOnceAndKeepTheOutcome)
{
    struct Case
    {
        const char *name;
        // A fixed-name slot looks for the file in the folder; a view.xml slot
        // is given a path (or none).
        bool fixedName;
        bool fileExists;
        CountingLoader::Outcome outcome;
        // Tells whether there was a file to load, not whether loading worked: a failed or throwing
        // load is still listed.
        bool listed;
        int code;
        const char *message;
    } cases[] = {
        {"fixed name, no file", true, false, CountingLoader::Outcome::Success, false, 0, "Success!"},
        {"fixed name, loads", true, true, CountingLoader::Outcome::Success, true, 0, "Success!"},
        {"fixed name, fails", true, true, CountingLoader::Outcome::Failure, true, -1, "cannot read %1"},
        {"not named", false, false, CountingLoader::Outcome::Success, false, 0, "Success!"},
        {"named, loads", false, true, CountingLoader::Outcome::Success, true, 0, "Success!"},
        {"named, fails", false, true, CountingLoader::Outcome::Failure, true, -1, "cannot read %1"},
        {"named, loader throws", false, true, CountingLoader::Outcome::Throw, true, -1, "%1(1,2): boom"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        // Only the fixed-name lookup needs a real file, since it searches the folder. A named path
        // goes straight to the loader, which here never opens it, so those cases leave the disk
        // empty.
        const QString path = c.fileExists && c.fixedName ? tree.writeFile(QStringLiteral("part.zvdata"), "x")
                                                         : tree.path(QStringLiteral("part.zvdata"));
        CountingLoader counting;
        counting.outcome = c.outcome;
        ZvPartSlot<SlotModel> slot(counting.loader());
        int pathRequests = 0;
        // Counts how often the slot asks for the path. The expected count is 1 even when the
        // answer is nullopt, so "no file" is remembered just like a load.
        const auto pathSource = [&]() -> std::optional<QString> {
            ++pathRequests;
            if (c.fixedName)
                return fixedPartFilePath(tree.path(), QStringLiteral("part.zvdata"));
            return c.fileExists ? std::optional<QString>(path) : std::nullopt;
        };

        const ZvPartFileState<SlotModel> first = slot.request(pathSource, false);
        const ZvPartFileState<SlotModel> second = slot.request(pathSource, false);
        for (const ZvPartFileState<SlotModel> &state : {first, second}) {
            EXPECT_EQ(state.listed, c.listed);
            EXPECT_EQ(state.status.code(), c.code);
            // Uses replace() and not arg(), because "Success!" has no marker and arg() would warn
            // about that.
            EXPECT_EQ(state.status.message(), QString::fromLatin1(c.message).replace(QLatin1String("%1"), path));
            // A listed success always comes with its model.
            EXPECT_EQ(state.value != nullptr, c.listed && c.code == 0);
        }
        // Compares the pointers, so both requests must hand out the very same model and not two
        // equal ones.
        EXPECT_EQ(first.value, second.value);
        if (first.value) {
            EXPECT_EQ(first.value->path, QFileInfo(path).absoluteFilePath());
        }
        // A failure is kept too: the second request must not try the file again.
        EXPECT_EQ(counting.calls, c.listed ? 1 : 0);
        EXPECT_EQ(pathRequests, 1);
    }
}

// Unlike a request, a reload without a path is a failure, with a message of its own, and not a
// quiet "not listed".
TEST(PartSlots, ReloadGivesAModelOrAFailureAndLeavesTheCacheAlone)
{
    struct Case
    {
        const char *name;
        bool hasPath;
        CountingLoader::Outcome outcome;
        int code;
        // %1 stands for the path.
        const char *message;
    } cases[] = {
        {"no path", false, CountingLoader::Outcome::Success, -1, "The view names no such part file."},
        {"loads", true, CountingLoader::Outcome::Success, 0, "Success!"},
        {"fails", true, CountingLoader::Outcome::Failure, -1, "cannot read %1"},
        {"loader throws", true, CountingLoader::Outcome::Throw, -1, "%1(1,2): boom"},
    };
    // Nothing has to exist here, as the counting loader only passes the path on.
    const QString path = QStringLiteral("/nowhere/part.zvdata");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CountingLoader counting;
        counting.outcome = c.outcome;
        ZvPartSlot<SlotModel> slot(counting.loader());
        const std::optional<QString> reloadPath = c.hasPath ? std::optional<QString>(path) : std::nullopt;

        const ZvPartFileResult<SlotModel> result = slot.reload(reloadPath, false);
        EXPECT_EQ(result.status().code(), c.code);
        EXPECT_EQ(result.status().message(), QString::fromLatin1(c.message).replace(QLatin1String("%1"), path));
        // Success always comes with a model.
        ASSERT_EQ(result.hasValue(), c.code == 0);
        if (result.hasValue()) {
            ASSERT_NE(result.value(), nullptr);
            EXPECT_EQ(result.value()->path, path);
        }
        // Without a path the slot answers by itself and the loader is not called.
        EXPECT_EQ(counting.calls, c.hasPath ? 1 : 0);

        // The cache was not filled: the first request loads.
        slot.request([&] { return reloadPath; }, false);
        // One call from the reload and one from the request make 2. Had the reload filled the
        // cache, the count would have stayed at 1.
        EXPECT_EQ(counting.calls, c.hasPath ? 2 : 0);
    }
}

TEST(PartSlots, ConnectionsFileWithAWrongRootIsAListedFailure)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("connections.zvdata"), "<?xml version=\"1.0\"?><Other/>");
    // The reader itself throws; the slot must not.
    EXPECT_THROW(readConnectionsFile(path, false), varentek::lvx::shared_toolkit::xml_utils::XmlParseException);
    ZvPartSlot<ZvHwConnections> slot(readConnectionsFile);
    const auto pathSource = [&]() -> std::optional<QString> { return path; };
    // The second round checks that the kept state is the same failure and that no exception gets
    // out later either.
    for (int request = 0; request < 2; ++request) {
        SCOPED_TRACE(request);
        ZvPartFileState<ZvHwConnections> state;
        ASSERT_NO_THROW(state = slot.request(pathSource, false));
        EXPECT_TRUE(state.listed);
        EXPECT_EQ(state.status.code(), -1);
        // Only the end is compared, since the message opens with the place of the error.
        EXPECT_TRUE(state.status.message().endsWith(QStringLiteral("Expected 'Connections' element.")))
            << state.status.message().toStdString();
        EXPECT_EQ(state.value, nullptr);
    }
}

// The family view lists the pins, a and b list nothing, and c names a file that is not there. The
// three are children of the family, so each lookup starts at the child and moves up only while the
// file is not listed.
TEST(PartSlots, ChainWalkStopsAtTheFirstViewThatListsTheFile)
{
    lvx_test::TempTree tree;
    // The attribute has no suffix: "pins" stands for pins.zvdata in the same folder as view.xml.
    tree.writeFile(QStringLiteral("family/hobto/view.xml"), hobtoViewXml("  <Pins file=\"pins\"/>\n"));
    tree.writeFile(QStringLiteral("family/hobto/pins.zvdata"), devicedbtest::pinsDocument(2));
    tree.writeFile(QStringLiteral("family/a/hobto/view.xml"), hobtoViewXml({}));
    tree.writeFile(QStringLiteral("family/b/hobto/view.xml"), hobtoViewXml({}));
    tree.writeFile(QStringLiteral("family/c/hobto/view.xml"), hobtoViewXml("  <Pins file=\"missing\"/>\n"));

    // Children get this view as a raw pointer, so it must outlive them; being declared first, it
    // is destroyed last.
    const std::unique_ptr<ZvHobtoView> family = makeHobtoView(tree.path(QStringLiteral("family")), nullptr, false);
    ASSERT_NE(family, nullptr);
    const auto childOf = [&](const char *part) {
        return makeHobtoView(tree.path(QStringLiteral("family/") + part), family.get(), false);
    };
    const std::unique_ptr<ZvHobtoView> a = childOf("a");
    const std::unique_ptr<ZvHobtoView> b = childOf("b");
    const std::unique_ptr<ZvHobtoView> c = childOf("c");
    ASSERT_TRUE(a && b && c);

    const ZvPartFileState<ZvHwPins> fromA = firstListedInChain(a.get(), &ZvHobtoView::pins);
    const ZvPartFileState<ZvHwPins> fromB = firstListedInChain(b.get(), &ZvHobtoView::pins);
    ASSERT_NE(fromA.value, nullptr) << fromA.status.message().toStdString();
    // Equal pointers show that both children reach the one model kept in the family's slot instead
    // of loading copies.
    EXPECT_EQ(fromA.value, fromB.value);
    EXPECT_EQ(fromA.value, family->pins().value);

    // A more specific view that names a missing file hides the family's.
    const ZvPartFileState<ZvHwPins> fromC = firstListedInChain(c.get(), &ZvHobtoView::pins);
    EXPECT_TRUE(fromC.listed);
    EXPECT_EQ(fromC.status.code(), -1);
    EXPECT_EQ(fromC.value, nullptr);

    // Nothing in the chain lists the clocks.
    const ZvPartFileState<ZvHwClocks> clocks = firstListedInChain(a.get(), &ZvHobtoView::clocks);
    // Unlisted with a success status means there is simply no such file, which callers can tell
    // from the listed failure above.
    EXPECT_FALSE(clocks.listed);
    EXPECT_TRUE(clocks.status.isSuccess());
}

// Fresh models can be changed by their holder without touching other holders or the slot behind
// ipBlocks().
TEST(PartSlots, FreshIpBlocksAreANewModelEachTime)
{
    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("part/hobto/view.xml"), hobtoViewXml("  <IPs file=\"ips\"/>\n"));
    const QString ipsPath = tree.writeFile(QStringLiteral("part/hobto/ips.zvdata"), devicedbtest::ipBlocksDocument());
    const std::unique_ptr<ZvHobtoView> view = makeHobtoView(tree.path(QStringLiteral("part")), nullptr, false);
    ASSERT_NE(view, nullptr);

    const std::shared_ptr<ZvHwIpBlocks> first = view->freshIpBlocks().value();
    const std::shared_ptr<ZvHwIpBlocks> second = view->freshIpBlocks().value();
    ASSERT_TRUE(first && second);
    // Two objects with equal content: each call read the file anew.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->blocks, second->blocks);

    // The slot was left alone: it reads the file now, as it stands.
    first->blocks.clear();
    // The file goes away before the slot is first used. Had a fresh read filled the slot,
    // ipBlocks() would still return a model; instead it has to fail.
    ASSERT_TRUE(QFile::remove(ipsPath));
    const ZvPartFileState<ZvHwIpBlocks> slot = view->ipBlocks();
    EXPECT_TRUE(slot.listed);
    EXPECT_EQ(slot.value, nullptr);
    // The second read's failure comes back.
    const ZvPartFileResult<ZvHwIpBlocks> again = view->freshIpBlocks();
    EXPECT_FALSE(again.hasValue());
    EXPECT_EQ(again.status().code(), -1);
    EXPECT_TRUE(again.status().message().startsWith(ipsPath)) << again.status().message().toStdString();
}

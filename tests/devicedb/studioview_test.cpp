/*
 * Checks how a studio view answers requests for its parts, such as connections, woundings and
 * module pin packages. Most tests write a small studio folder, build a ZvStudioView on it and
 * compare what a request returns, often after changing or deleting files to show what the view
 * keeps from the first request. SlotAnswer reduces an answer to three plain values, so that one
 * table covers slots of different types. The last test covers the choice of the view folder and
 * the schema paths.
 */
#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/readers/connectionsreader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/readers/woundingsreader.h"
#include "devicedb/views/ipconnectivity.h"
#include "devicedb/views/productlinks.h"
#include "devicedb/views/studioview.h"
#include "devicedb/views/studioviewfile.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "toolkit/xmlschemaset.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewstudio;

namespace {

QByteArray studioSlotsViewXml(const QByteArray &children)
{
    return "<View xmlns=\"http://www.varentek.com/xsd/zvstudioview_v2\">" + children + "</View>";
}

// What a slot answered, without the model.
struct SlotAnswer
{
    // Whether the part exists for the view. A file named in view.xml counts as listed even when it
    // is missing, and then comes with code -1; a fixed file that is absent is simply not listed
    // and keeps code 0.
    bool listed = false;
    int code = 0;
    bool hasValue = false;

    // Drops the model type, so answers of slots with different models fit in one table and can be
    // compared.
    template<typename Model>
    static SlotAnswer of(const ZvPartFileState<Model> &state)
    {
        return {state.listed, state.status.code(), state.value != nullptr};
    }
    friend bool operator==(const SlotAnswer &, const SlotAnswer &) = default;
};

// Found by GoogleTest through the argument's namespace, so it has to stay beside SlotAnswer;
// failures then print the three values.
void PrintTo(const SlotAnswer &answer, std::ostream *out)
{
    *out << '{' << answer.listed << ", " << answer.code << ", " << answer.hasValue << '}';
}

} // namespace

TEST(StudioView, SlotsTakeFixedFilesAndTheFilesViewXmlNames)
{
    struct Case
    {
        const char *name;
        // Files beside view.xml, by name.
        std::vector<std::pair<QString, QByteArray>> files;
        QByteArray viewChildren;
        // Makes the first request on a fresh view, so the call itself has to bring about the
        // reading of view.xml where the slot needs it.
        std::function<SlotAnswer(ZvStudioView &)> request;
        SlotAnswer expected;
    };
    const auto connections = [](ZvStudioView &view) { return SlotAnswer::of(view.connections()); };
    const auto connectivity = [](ZvStudioView &view) { return SlotAnswer::of(view.ipConnectivityMap()); };
    const auto links = [](ZvStudioView &view) { return SlotAnswer::of(view.productLinks()); };
    const auto woundings = [](ZvStudioView &view) { return SlotAnswer::of(view.woundingResourceMap()); };
    const auto mpc = [](ZvStudioView &view) { return SlotAnswer::of(view.mpcLocations()); };
    // Three outcomes occur: not listed {false, 0, false}, listed and read {true, 0, true}, and
    // listed but failed {true, -1, false}. A Connectivity location that names no folder still
    // gives a map, unlike a Wounding location that names no file.
    const Case cases[] = {
        {"no connections file", {}, "", connections, {false, 0, false}},
        {"connections file", {{"connections.zvdata", devicedbtest::connectionsDocument()}}, "", connections,
         {true, 0, true}},
        {"no Connectivity element", {}, "", connectivity, {false, 0, false}},
        {"Connectivity naming no folder", {}, "<Connectivity location=\"none\"/>", connectivity, {true, 0, true}},
        {"no product links file", {}, "", links, {false, 0, false}},
        {"product links file", {{"product_links.list", "[A](http://a)\n"}}, "", links, {true, 0, true}},
        {"woundings named, missing", {}, "<Wounding location=\"w.xml\"/>", woundings, {true, -1, false}},
        {"woundings named", {{"w.xml", devicedbtest::woundingsDocument()}}, "<Wounding location=\"w.xml\"/>",
         woundings, {true, 0, true}},
        {"mpc locations asked first", {{"mpc.xml", devicedbtest::mpcLocationsDocument()}},
         "<MpcLocations location=\"mpc.xml\"/>", mpc, {true, 0, true}},
        {"no view.xml names for fixed files", {{"connections.zvdata", devicedbtest::connectionsDocument()}},
         "<Unknown/>", connections, {true, 0, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        tree.writeFile(QStringLiteral("studio/view.xml"), studioSlotsViewXml(c.viewChildren));
        for (const auto &[name, content] : c.files)
            tree.writeFile(QStringLiteral("studio/") + name, content);
        ZvStudioView view(tree.path(QStringLiteral("studio")), nullptr, tree.path(), false);
        EXPECT_EQ(c.request(view), c.expected);
        // Kept: the files going away changes nothing.
        QDir(tree.path(QStringLiteral("studio"))).removeRecursively();
        // With the folder gone, view.xml included, the answer can come from the view alone.
        EXPECT_EQ(c.request(view), c.expected);
    }
}

TEST(StudioView, AFailedSlotKeepsItsFailure)
{
    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("studio/view.xml"), studioSlotsViewXml("<Wounding location=\"w.xml\"/>"));
    ZvStudioView view(tree.path(QStringLiteral("studio")), nullptr, tree.path(), false);
    const ZvPartFileState<ZvUddWoundingResourceMap> first = view.woundingResourceMap();
    tree.writeFile(QStringLiteral("studio/w.xml"), devicedbtest::woundingsDocument());
    // The file now exists with proper content, yet this view does not try again.
    const ZvPartFileState<ZvUddWoundingResourceMap> second = view.woundingResourceMap();
    EXPECT_TRUE(second.listed);
    EXPECT_EQ(second.status.code(), -1);
    // The same text shows that the first failure is repeated, not replaced by a new one.
    EXPECT_EQ(second.status.message(), first.status.message());
    EXPECT_EQ(second.value, nullptr);
}

TEST(StudioView, FreshConnectivityMapsAreNewEveryTime)
{
    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("studio/view.xml"), studioSlotsViewXml("<Connectivity location=\"ip\"/>"));
    tree.makeDir(QStringLiteral("studio/ip"));
    ZvStudioView view(tree.path(QStringLiteral("studio")), nullptr, tree.path(), false);
    // Both pointers are held while they are compared, since a freed map's address could be used
    // again by the next one.
    const std::shared_ptr<ZvIpConnectivityMap> first = view.freshIpConnectivityMap().value();
    const std::shared_ptr<ZvIpConnectivityMap> second = view.freshIpConnectivityMap().value();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The slot has a map of its own, made once: later fresh maps neither replace it nor are handed
    // out from it.
    const ZvIpConnectivityMap *slotMap = view.ipConnectivityMap().value;
    ASSERT_NE(slotMap, nullptr);
    EXPECT_NE(slotMap, first.get());
    EXPECT_NE(slotMap, view.freshIpConnectivityMap().value().get());
    EXPECT_EQ(view.ipConnectivityMap().value, slotMap);

    lvx_test::TempTree unnamed;
    unnamed.writeFile(QStringLiteral("studio/view.xml"), studioSlotsViewXml(""));
    ZvStudioView withoutConnectivity(unnamed.path(QStringLiteral("studio")), nullptr, unnamed.path(), false);
    // Without a Connectivity element there is no map to make, and the result holds no value.
    EXPECT_FALSE(withoutConnectivity.freshIpConnectivityMap().hasValue());
}

TEST(StudioView, ModulePinPackagesAreKeptOnceMadeOrFailed)
{
    // These pins hold the inner package QFN40, while otherPins below is empty. A module package
    // can be made only when its inner package is found among the pins passed in.
    viewhobto::ZvHwPins pins;
    viewhobto::ZvHwPinPackage inner;
    inner.name = QStringLiteral("QFN40");
    pins.packages.insert(inner.name, inner);
    const viewhobto::ZvHwPins otherPins;

    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("studio/view.xml"),
                   studioSlotsViewXml("<Files><Module name=\"MOD48\" path=\"mod.xml\"/>"
                                      "<Module name=\"BAD\" path=\"bad.xml\"/></Files>"));
    tree.writeFile(QStringLiteral("studio/mod.xml"), devicedbtest::modulePackageDocument(2));
    tree.writeFile(QStringLiteral("studio/bad.xml"), "<ModulePackage");
    ZvStudioView view(tree.path(QStringLiteral("studio")), nullptr, tree.path(), false);

    // Not listed in view.xml.
    EXPECT_EQ(SlotAnswer::of(view.modulePinPackage(QStringLiteral("NONE"), pins)), (SlotAnswer{false, 0, false}));

    // The inner package is not among the pins' packages: nothing kept, so
    // the next request reads the file again and sees it broken.
    EXPECT_EQ(SlotAnswer::of(view.modulePinPackage(QStringLiteral("MOD48"), otherPins)),
              (SlotAnswer{false, 0, false}));
    // Breaking the file tells a second read from a kept answer: a kept one would again be {false,
    // 0, false}, a new read gives code -1.
    tree.writeFile(QStringLiteral("studio/mod.xml"), "<ModulePackage");
    EXPECT_EQ(SlotAnswer::of(view.modulePinPackage(QStringLiteral("MOD48"), pins)), (SlotAnswer{true, -1, false}));

    // A failed read is kept even after the file is repaired.
    const ZvPartFileState<ZvModulePinPackage> failed = view.modulePinPackage(QStringLiteral("BAD"), pins);
    EXPECT_EQ(SlotAnswer::of(failed), (SlotAnswer{true, -1, false}));
    tree.writeFile(QStringLiteral("studio/bad.xml"), devicedbtest::modulePackageDocument(2));
    EXPECT_EQ(view.modulePinPackage(QStringLiteral("BAD"), pins).status.message(), failed.status.message());

    // Made once, then answered from the store.
    lvx_test::TempTree goodTree;
    // A second tree, because in the first view MOD48 has already failed and failures are kept.
    goodTree.writeFile(QStringLiteral("studio/view.xml"),
                       studioSlotsViewXml("<Files><Module name=\"MOD48\" path=\"mod.xml\"/></Files>"));
    goodTree.writeFile(QStringLiteral("studio/mod.xml"), devicedbtest::modulePackageDocument(2));
    ZvStudioView good(goodTree.path(QStringLiteral("studio")), nullptr, goodTree.path(), false);
    const ZvPartFileState<ZvModulePinPackage> made = good.modulePinPackage(QStringLiteral("MOD48"), pins);
    ASSERT_NE(made.value, nullptr);
    EXPECT_TRUE(made.listed);
    EXPECT_EQ(made.value->name(), QStringLiteral("MOD48"));
    QFile::remove(goodTree.path(QStringLiteral("studio/mod.xml")));
    // Neither the missing file nor pins without QFN40 matter any more: the pins are needed when
    // the package is made, not when it is answered again.
    EXPECT_EQ(good.modulePinPackage(QStringLiteral("MOD48"), otherPins).value, made.value);
}

TEST(StudioView, FoldersQspiFilesAndSchemaPaths)
{
    lvx_test::TempTree tree;
    // Folder a offers a plain studio and a studio_5.1, b just studio_6.0, and c just studio_5, a
    // name without a minor number.
    tree.writeFile(QStringLiteral("a/studio/view.xml"), "<View/>");
    tree.writeFile(QStringLiteral("a/studio_5.1/view.xml"), "<View/>");
    tree.writeFile(QStringLiteral("b/studio_6.0/view.xml"), "<View/>");
    tree.writeFile(QStringLiteral("c/studio_5/view.xml"), "<View/>");
    tree.writeFile(QStringLiteral("a/studio_5.1/qspi.xml"), "<ZvDevice/>");

    const auto view = makeStudioView(tree.path(QStringLiteral("a")), nullptr, tree.path(), false);
    ASSERT_NE(view, nullptr);
    // The folder with a version is taken before the plain one.
    EXPECT_EQ(view->viewFolder(), tree.path(QStringLiteral("a/studio_5.1")));
    EXPECT_EQ(view->baseFolder(), tree.path());
    // Neither studio_6.0 nor studio_5 is accepted, and the result is null rather than an empty
    // view.
    EXPECT_EQ(makeStudioView(tree.path(QStringLiteral("b")), nullptr, tree.path(), false), nullptr);
    EXPECT_EQ(makeStudioView(tree.path(QStringLiteral("c")), nullptr, tree.path(), false), nullptr);
    const auto child = makeStudioView(tree.path(QStringLiteral("a")), view.get(), tree.path(), false);
    EXPECT_EQ(child->parentView(), view.get());

    EXPECT_EQ(ZvStudioView::qspiXmlPath(tree.path(QStringLiteral("a/studio_5.1"))),
              tree.path(QStringLiteral("a/studio_5.1/qspi.xml")));
    // The plain studio folder has no qspi.xml, so the path comes back empty.
    EXPECT_EQ(ZvStudioView::qspiXmlPath(tree.path(QStringLiteral("a/studio"))), QString());

    // Version 1 has a schema of its own, while 0, 2 and 3 give the version 2 schema.
    for (int version : {0, 2, 3})
        EXPECT_EQ(studioViewSchemaPath(version), QStringLiteral(":/dtd/zvstudioview_v2.xsd"));
    EXPECT_EQ(studioViewSchemaPath(1), QStringLiteral(":/dtd/zvstudioview_v1.xsd"));
    EXPECT_EQ(studioUddViewArchSchemaPath(), QStringLiteral(":/dtd/zvstudiouddviewarch_v1.xsd"));
    EXPECT_EQ(studioUddViewDieSchemaPath(), QStringLiteral(":/dtd/zvstudiouddviewdie_v1.xsd"));
    EXPECT_EQ(studioWoundingsSchemaPath(), QStringLiteral(":/dtd/zvdatawoundings_v1.xsd"));
    // The namespace is spelled zvdatawounding_v1, while the schema file above is
    // zvdatawoundings_v1.xsd, so one name cannot be derived from the other.
    for (const char *schema : {"zvstudiouddviewarch_v1", "zvstudiouddviewdie_v1", "zvdatawounding_v1",
                               "zvstudioview_v1", "zvstudioview_v2"}) {
        EXPECT_TRUE(studioViewSchemaSet().hasSchema(QString::fromLatin1(devicedbtest::schemaNamespace(schema))))
            << schema;
    }
    EXPECT_FALSE(studioViewSchemaSet().hasSchema(
        QString::fromLatin1(devicedbtest::schemaNamespace("zvchipresourcewoundings_v1"))));
}

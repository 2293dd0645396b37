// The device modifier's location search, notices and device-wide reads
// (routes, diagrams, memory regions), against the scripted server.
#include "scriptedserver.h"

#include "design/devicemodifier.h"
#include "foundation/records/location.h"
#include "foundation/records/noticetype.h"
#include "protocol/configurator_server_types.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace lvxtest::design {
namespace {

namespace rpc = norda::config_hw::rpcapi;
using norda::config_toolkit::ZvDesignFileDeviceModifier;
using norda::config_toolkit::ZvDesignFileManager;
using norda::config_toolkit::ZvLocationInfoLocation;
using norda::config_toolkit::ZvLocationRecord;
using norda::config_toolkit::ZvNotice;
using norda::config_toolkit::ZvNotices;
using norda::config_toolkit::ZvNoticeType;

// The id doubles as the name, and the remaining fields stay empty or zero because the search tests
// compare ids alone. Children are taken by value and moved into the record.
ZvLocationRecord searchLocation(const QString &id, std::vector<ZvLocationRecord> children = {})
{
    return ZvLocationRecord(id, id, std::move(children), QString(), 0, 0, QString(), QString(), 0);
}

// The id carries the family before the dash, which is the part the search compares, so "uart-1.0"
// and "uart-1.1" both belong to "uart".
rpc::PersonalityTemplate searchTemplate(const std::string &id)
{
    rpc::PersonalityTemplate personalityTemplate;
    personalityTemplate.__set_id(id);
    personalityTemplate.__set_displayName(id);
    return personalityTemplate;
}

// The server protocol carries no child locations: a modifier whose
// locations come as a tree.
class NestedModifier : public ZvDesignFileDeviceModifier
{
public:
    using ZvDesignFileDeviceModifier::ZvDesignFileDeviceModifier;
    // The inherited search gets its locations through this virtual method, so overriding it is
    // enough to make the search walk the tree. Templates and lock reasons still come from the
    // scripted server by id.
    std::vector<ZvLocationRecord> getAvailableLocations() override
    {
        // Three levels deep on one branch: A holds A1, which holds A11. A search level by level
        // visits A, B, C, then A1, A2, B1, then A11.
        return {searchLocation("A", {searchLocation("A1", {searchLocation("A11")}), searchLocation("A2")}),
                searchLocation("B", {searchLocation("B1")}), searchLocation("C")};
    }
};

// A: uart, A1: UART (another version), A11: uart locked for contents,
// A2: spi, B: none, B1: uart locked for enabling, C: uart.
ScriptedDeviceData searchData()
{
    ScriptedDeviceData data;
    // A1 matches "uart" through its second template, so the whole list of a location has to be
    // looked at. B has no entry, yet its child B1 must still be reached.
    data.templates = {{"A", {searchTemplate("uart-1.0")}},
                      {"A1", {searchTemplate("spi-1.0"), searchTemplate("UART-2.0")}},
                      {"A11", {searchTemplate("uart-1.0")}},
                      {"A2", {searchTemplate("spi-1.0")}},
                      {"B1", {searchTemplate("uart-1.1")}},
                      {"C", {searchTemplate("uart-1.0")}}};
    // Kinds 4 and 2 keep a location out of a checked search, kind 1 does not, so C is still found.
    // A11 has both blocking kinds and repeats one text, which lets the tests see which kind is
    // reported and that repeats collapse.
    data.lockReasons = {{"A11", {{4, {"read-only", "read-only"}}, {2, {"never"}}}},
                        {"B1", {{2, {"no clock"}}, {1, {"already"}}}},
                        {"C", {{1, {"only enabled"}}}}};
    return data;
}

// Keeps the order of the input, so comparing the id list also checks the order in which the search
// found the locations.
QStringList idsOf(const std::vector<ZvLocationRecord> &locations)
{
    QStringList ids;
    for (const ZvLocationRecord &location : locations)
        ids.append(location.id());
    return ids;
}

// Pairs the scripted server with a nested modifier built directly on its manager, instead of the
// plain modifier the manager would hand out.
struct SearchFixture
{
    SearchFixture()
        : server(nullptr, [](ScriptedHandler &handler) { handler.setDeviceData("device0", searchData()); })
        , modifier(server.manager.get(), {"MCU-1", "device0", "MCU-1", "mcu"})
    {}
    // The server must be declared before the modifier: members are constructed in this order and
    // the modifier's initializer takes the server's manager. Destruction runs the other way, so
    // the modifier goes first.
    ScriptedServerFixture server;
    NestedModifier modifier;
};

// The expected order shows the walk: A and C from the top level, then A1 and B1, then A11. With
// the lock check B1 drops out for kind 2 and A11 for kind 4, and nothing is shown because other
// locations were found.
TEST(ModifierSearch, FindsLevelByLevelAndLeavesLockedLocationsOut)
{
    struct Case
    {
        const char *name;
        QStringList families;
        bool checkLocks;
        QStringList found;
        QStringList shown;
    };
    const Case cases[] = {
        {"families in any case, children after every top-level location", {"Uart"}, false,
         {"A", "C", "A1", "B1", "A11"}, {}},
        {"locked ones left out", {"uart"}, true, {"A", "C", "A1"}, {}},
        {"two families", {"SPI", "nothing"}, false, {"A1", "A2"}, {}},
        {"nothing found, nothing shown without the lock check", {"none"}, true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SearchFixture fixture;
        ASSERT_TRUE(fixture.server.opened);
        // The vector starts with an entry of its own to show that the search appends its results
        // and does not clear what the caller passed in.
        std::vector<ZvLocationRecord> found{searchLocation("before")};
        fixture.modifier.findLocations(c.families, found, c.checkLocks);
        EXPECT_EQ(idsOf(found), QStringList{"before"} + c.found);
        EXPECT_EQ(fixture.server.prompts->errors(), c.shown);
    }
}

// With the templates of A, A1 and C removed, the matches left for "uart" are A11, A2 and B1, and
// all of them are locked. Only then does the search explain itself to the user.
TEST(ModifierSearch, OnlyLockedLocationsTellWhy)
{
    ScriptedServerFixture server(nullptr, [](ScriptedHandler &handler) {
        ScriptedDeviceData data = searchData();
        data.templates.erase("A");
        // A11 keeps its template while its parent A1 loses its own, so the search has to go down
        // through locations that do not match.
        data.templates.erase("A1");
        data.templates.erase("C");
        // A second location locked for the same contents reason.
        data.templates["A2"] = {searchTemplate("uart-1.0")};
        data.lockReasons["A2"] = {{4, {"read-only"}}};
        handler.setDeviceData("device0", data);
    });
    ASSERT_TRUE(server.opened);
    NestedModifier modifier(server.manager.get(), {"MCU-1", "device0", "MCU-1", "mcu"});

    std::vector<ZvLocationRecord> found;
    // The lock check is on when the third argument is left out. "read-only" comes from A11 and A2
    // but appears once, and "no clock" comes from B1. A11's kind 2 text "never" is not shown,
    // since its kind 4 already accounts for it, nor is B1's kind 1 text.
    modifier.findLocations(QString("uart"), found);
    EXPECT_TRUE(found.empty());
    // Contents before enabling; each reason once, a blank line between.
    EXPECT_EQ(server.prompts->errors(),
              QStringList{"The only resources found to configure have read-only contents or cannot be enabled. | "
                          "read-only\n\nno clock"});

    server.prompts->lines.clear();
    // Without the lock check the same three locations are results. A2 and B1 are on the second
    // level and come before A11 on the third.
    modifier.findLocations(QString("uart"), found, false);
    EXPECT_EQ(idsOf(found), (QStringList{"A2", "B1", "A11"}));
    EXPECT_TRUE(server.prompts->lines.isEmpty());
}

// The text is made for one kind at a time: "a", "b", "a" under kind 2 becomes "a", a blank line
// and "b". A kind with no entry gives an empty text.
TEST(ModifierSearch, LockReasonTextJoinsEachReasonOnce)
{
    const norda::config_toolkit::ZvLockReasons reasons{{2, {"a", "b", "a"}}, {4, {"c"}}};
    EXPECT_EQ(ZvDesignFileDeviceModifier::lockReasonText(reasons, 2), "a\n\nb");
    EXPECT_EQ(ZvDesignFileDeviceModifier::lockReasonText(reasons, 4), "c");
    EXPECT_EQ(ZvDesignFileDeviceModifier::lockReasonText(reasons, 1), "");
}

// Makes a notice whose owner is a location of the given device; empty device and location texts
// stand for a notice about the whole design. The short path variant differs from the ordinary one
// in the length of its path alone.
ZvNotice searchNotice(const QString &message, const QString &device, const QString &location, bool shortPath = false)
{
    // A location whose path has one text only.
    class OneTextLocation : public ZvLocationInfoLocation
    {
    public:
        using ZvLocationInfoLocation::ZvLocationInfoLocation;
        // Cuts the inherited path down to its first text. QStringList::first needs a list that is
        // not empty, so the base class has to give at least one text here.
        QStringList path() const override { return {ZvLocationInfoLocation::path().first()}; }
    };
    std::shared_ptr<norda::config_toolkit::ZvLocation> owner;
    if (shortPath)
        owner = std::make_shared<OneTextLocation>(device, location, "", "", message);
    else
        owner = std::make_shared<ZvLocationInfoLocation>(device, location, "", "", message);
    // The notice is given the owner as a shared pointer to the base class, so path() reaches the
    // override when the short variant was made.
    return ZvNotice(ZvNoticeType(10, "Error", "Errors", {}), owner, message, {});
}

QStringList messagesOf(const ZvNotices &notices)
{
    QStringList messages;
    for (const ZvNotice &notice : notices)
        messages.append(notice.message());
    return messages;
}

// Device notices put those of the design first and the device's own after them, although "device"
// comes before "design" in the input. Location notices follow the order of the search, and several
// for one location keep their input order.
TEST(ModifierSearch, NoticesOfTheDeviceAndOfTheLocationsFound)
{
    SearchFixture fixture;
    ASSERT_TRUE(fixture.server.opened);
    const ZvNotices notices{
        searchNotice("C here", "device0", "C"),        searchNotice("device", "device0", ""),
        searchNotice("design", "", ""),                searchNotice("A here", "device0", "A"),
        searchNotice("other device", "device1", "A"),  searchNotice("short", "device0", "", true),
        searchNotice("A1 here", "device0", "A1"),      searchNotice("design 2", "", ""),
        searchNotice("A again", "device0", "A"),
    };
    // "short" names device0 and no location, just like "device", but is left out because its path
    // has one text. "other device" belongs to device1 and is dropped here and in the location
    // notices, even though it names location A.
    EXPECT_EQ(messagesOf(fixture.modifier.getDeviceNotices(notices)), (QStringList{"design", "design 2", "device"}));
    EXPECT_TRUE(fixture.modifier.getDeviceNotices(ZvNotices()).isEmpty());
    // In search order: A, C, then A1; locks are not looked at.
    EXPECT_EQ(messagesOf(fixture.modifier.getLocationNotices(notices, QString("uart"))),
              (QStringList{"A here", "A again", "C here", "A1 here"}));
    EXPECT_TRUE(fixture.server.prompts->lines.isEmpty());
}

// The description is left unset on purpose of the check that it arrives empty, while terminals,
// locked resources and the reservation are filled to show that they survive the conversion.
rpc::Route scriptedRoute(const std::string &id)
{
    rpc::Route route;
    route.__set_id(id);
    route.__set_displayName("route " + id);
    route.__set_terminals({"t1", "t2"});
    rpc::RouteResources locked;
    locked.__set_switches({"s1"});
    locked.__set_wires({"w1"});
    route.__set_locked(locked);
    route.__set_reserved(true);
    route.__set_reservedReason("taken");
    return route;
}

// An error or warning status still delivers both routes, with code -1 and the server's text beside
// them. After an application exception the result keeps its defaults, code 0 and "Success!", with
// no routes, and the text goes to the prompts.
TEST(ModifierDeviceData, RoutesKeepTheirStatus)
{
    struct Case
    {
        ReplyKind kind;
        int code;
        QString message;
        std::size_t routes;
        QStringList shown;
    };
    const Case cases[] = {
        {ReplyKind::Ok, 0, "Success!", 2, {}},
        {ReplyKind::Error, -1, "no routes", 2, {}},
        {ReplyKind::Warning, -1, "no routes", 2, {}},
        {ReplyKind::ApplicationException, 0, "Success!", 0, {"no routes"}},
    };
    for (const Case &c : cases) {
        // Error and Warning expect the same message, so the kind's number is added to tell their
        // failures apart.
        SCOPED_TRACE(c.message.toStdString() + std::to_string(int(c.kind)));
        ScriptedServerFixture server(nullptr, [&](ScriptedHandler &handler) {
            ScriptedDeviceData data;
            data.routes = {scriptedRoute("r1"), scriptedRoute("r2")};
            handler.setDeviceData("device0", data);
            // The reply kind is scripted on top of the route data set just before, so the server
            // can send a status and the routes in one reply.
            handler.setReply("getRouteData device0", c.kind, "no routes");
        });
        ASSERT_TRUE(server.opened);
        const auto routes = server.manager->deviceModifier("device0")->getRouteData();
        EXPECT_EQ(routes.code, c.code);
        EXPECT_EQ(routes.message, c.message);
        // The size is asserted and not merely expected, since the checks below index the second
        // route, which would be undefined on a shorter vector.
        ASSERT_EQ(routes.routes.size(), c.routes);
        if (c.routes > 0) {
            EXPECT_EQ(routes.routes[1].id, "r2");
            EXPECT_EQ(routes.routes[1].terminals, (std::vector<std::string>{"t1", "t2"}));
            EXPECT_EQ(routes.routes[1].locked.wires, QStringList{"w1"});
            EXPECT_TRUE(routes.routes[1].reserved);
            EXPECT_EQ(routes.routes[1].reservedReason, "taken");
            EXPECT_TRUE(routes.routes[1].description.empty());
        }
        EXPECT_EQ(server.prompts->errors(), c.shown);
    }
}

// Shape data and JSON texts come from one server call, kept per location, diagram name and flag.
// The test follows the call counts to show when either read can be answered by the other's call.
TEST(ModifierDeviceData, OneCallFillsBothDiagramCaches)
{
    ScriptedServerFixture server(nullptr, [](ScriptedHandler &handler) {
        ScriptedDeviceData data;
        rpc::DiagramShapesAndText diagram;
        diagram.__set_shapeMap({{"s", "shape"}});
        diagram.__set_textMap({{"t", "text"}});
        diagram.__set_tooltipMap({{"tip", "tool"}});
        diagram.__set_hiddenShapes({"h2", "h1"});
        diagram.__set_parameterMap({{"p", "v"}});
        // An empty text is a value the server sent. It has to stay distinct from "{}", which the
        // modifier returns when the read is refused.
        diagram.__set_jsonShapes("");
        diagram.__set_jsonMotifs("[1]");
        data.diagrams["R"] = diagram;
        handler.setDeviceData("device0", data);
        // The last part of the key is the flag, 0 for false. X is refused for this form only.
        handler.setReply("getDiagramShapesAndText X clock 0", ReplyKind::ApplicationException, "no diagram");
    });
    ASSERT_TRUE(server.opened);
    ZvDesignFileDeviceModifier &modifier = *server.manager->deviceModifier("device0");
    const auto calls = [&](const std::string &call) { return server.handler->callCount(call); };

    const auto shapes = modifier.getDiagramShapeData("R", "clock", false);
    ASSERT_TRUE(shapes);
    EXPECT_EQ(shapes->shapeMap.value("s"), "shape");
    EXPECT_EQ(shapes->tooltipMap.value("tip"), "tool");
    EXPECT_EQ(shapes->hiddenShapes, (std::set<QString>{"h1", "h2"}));
    EXPECT_EQ(shapes->parameterMap.at("p"), "v");
    EXPECT_EQ(modifier.getDiagramShapeData("R", "clock", false), shapes);
    // The same diagram with the flag set is a separate entry, so it costs a call of its own and
    // leaves the first one untouched.
    modifier.getDiagramShapeData("R", "clock", true);
    EXPECT_EQ(calls("getDiagramShapesAndText R clock 0"), 1);
    EXPECT_EQ(calls("getDiagramShapesAndText R clock 1"), 1);

    // Taken byte for byte: an empty text stays empty.
    const auto json = modifier.getDiagramJSON("R", "clock", true);
    EXPECT_EQ(json.jsonShapes, QByteArray());
    EXPECT_EQ(json.jsonMotifs, QByteArray("[1]"));
    // Still 1: the earlier shape read with the flag set had already stored the JSON texts.
    EXPECT_EQ(calls("getDiagramShapesAndText R clock 1"), 1);

    // A refused read gives the defaults and caches nothing.
    EXPECT_FALSE(modifier.getDiagramShapeData("X", "clock", false));
    const auto refused = modifier.getDiagramJSON("X", "clock", false);
    EXPECT_EQ(refused.jsonShapes, QByteArray("{}"));
    EXPECT_EQ(refused.jsonMotifs, QByteArray("[]"));
    // One call for the shape read and one for the JSON read. Since the refusal is not stored, each
    // of them asks and each shows the message.
    EXPECT_EQ(calls("getDiagramShapesAndText X clock 0"), 2);
    EXPECT_EQ(server.prompts->errors(), (QStringList{"no diagram", "no diagram"}));

    // A change to a location that has nothing to do with R still drops the diagrams, so the next
    // read brings the count for flag 0 from 1 to 2.
    modifier.notifyLocationsChanged({"unrelated"});
    modifier.getDiagramJSON("R", "clock", false);
    EXPECT_EQ(calls("getDiagramShapesAndText R clock 0"), 2);
}

// The open check comes first, then the device catalog, and the server is asked only after both.
// Failures are returned in the result and not shown.
TEST(ModifierDeviceData, MemoryRegionsNeedTheDeviceInTheCatalog)
{
    ScriptedServerFixture server;
    ASSERT_TRUE(server.opened);
    const auto regions = server.manager->deviceModifier("device0")->getMemoryRegions();
    EXPECT_FALSE(regions.hasValue());
    EXPECT_EQ(regions.status().message(), "getMemoryRegions: MCU-1 is not in the device catalog.");
    // The catalog check fails before any request is sent.
    EXPECT_EQ(server.handler->callCount("getMemoryRegions"), 0);

    auto *prompts = new RecordingPrompts;
    ZvDesignFileManager closed(std::nullopt, prompts, new QUndoStack, nullptr, false);
    ZvDesignFileDeviceModifier modifier(&closed, {"MCU-1", "device0", "MCU-1", "mcu"});
    // The same unlisted device now gets the message about the file, which shows that the open
    // state is checked ahead of the catalog.
    EXPECT_EQ(modifier.getMemoryRegions().status().message(), "getMemoryRegions: file is not open");
    // Route data has no separate status object: its message is a field of the result itself.
    EXPECT_EQ(modifier.getRouteData().message, "getRouteData: file not open");
    EXPECT_TRUE(prompts->lines.isEmpty());
}

} // namespace
} // namespace lvxtest::design

// The design-file manager's per-device operations: forwarding to the
// device modifiers, ids that name no device, the device choice, the
// personality search and the location helpers.
#include "scriptedserver.h"

#include "design/devicemodifier.h"
#include "foundation/records/location.h"
#include "protocol/configurator_server_types.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

namespace lvxtest::design {
namespace {

namespace rpc = norda::config_hw::rpcapi;
using namespace norda::config_toolkit;

// The `__set_` calls also mark an optional field as present, as Thrift-generated types do; a plain
// assignment to such a field would leave it out of the message.
rpc::LocationInfo deviceLocation(const std::string &device, const std::string &id)
{
    rpc::LocationInfo location;
    location.__set_deviceId(device);
    location.__set_id(id);
    return location;
}

// The template is fixed to uart-1.0 whatever the location offers. At C, which offers uart and spi,
// the instantiated personality is therefore uart, and the template ids expected in the tests below
// rely on that.
rpc::Personality namedPersonality(const std::string &identifier)
{
    rpc::Personality personality;
    personality.__set_identifierName(identifier);
    rpc::PersonalityTemplate personalityTemplate;
    personalityTemplate.__set_id("uart-1.0");
    personality.__set_personalityTemplate(personalityTemplate);
    return personality;
}

// Two devices: device0 offers uart at A and B, device1 offers uart and spi
// at C; the personalities' identifier names are given per location.
void scriptTwoDevices(ScriptedHandler &handler)
{
    // The position in this list gives the device id: MCU-1 becomes device0 and COP-1 device1. The
    // keys passed to setDeviceData below must follow the same numbering.
    handler.scriptDevices({"MCU-1", "COP-1"});
    rpc::PersonalityTemplate uart;
    uart.__set_id("uart-1.0");
    rpc::PersonalityTemplate spi;
    spi.__set_id("spi-1.0");
    ScriptedDeviceData first;
    first.locations = {deviceLocation("device0", "A"), deviceLocation("device0", "B")};
    first.templates = {{"A", {uart}}, {"B", {uart}}};
    // The name "shared" is a prefix of "shared2" on the other device, so a search that matched on
    // prefixes or substrings could not tell the two apart.
    first.personalities = {{"A", namedPersonality("shared")}, {"B", namedPersonality("first")}};
    first.aliases = {{"A", {"alias"}}};
    handler.setDeviceData("device0", first);
    ScriptedDeviceData second;
    second.locations = {deviceLocation("device1", "C")};
    second.templates = {{"C", {uart, spi}}};
    second.personalities = {{"C", namedPersonality("shared2")}};
    handler.setDeviceData("device1", second);
}

// Runs the per-device calls with the unknown id dX, then with known ids, so that an empty answer
// is shown to come from the id and not from a manager that forwards nothing.
TEST(ManagerDevices, IdsThatNameNoDeviceGiveEmptyResults)
{
    ScriptedServerFixture fixture(nullptr, scriptTwoDevices);
    ASSERT_TRUE(fixture.opened);
    ZvDesignFileManager &manager = *fixture.manager;

    struct Case
    {
        // The calls are stored as functions, not as ready messages, so each one runs inside the
        // loop under its own trace name.
        const char *name;
        std::function<QString()> failure;
    };
    const Case cases[] = {
        {"getMemoryRegions", [&] { return manager.getMemoryRegions("dX").status().message(); }},
        {"setMemoryRegions", [&] { return manager.setMemoryRegions("dX", nullptr, {}).message(); }},
        {"resetParameters", [&] { return manager.resetParameters("dX", nullptr, "A", "A").message(); }},
        {"setParameter",
         [&] { return manager.setParameter("dX", nullptr, "A", "A", "p", "P", "1").message(); }},
        {"getInstantiatedPersonality", [&] { return manager.getInstantiatedPersonality("dX",
            "A").status().message(); }},
        {"getLocation", [&] { return manager.getLocation("dX", "A").status().message(); }},
        {"getLocation without device", [&] { return manager.getLocation("", "A").status().message(); }},
    };
    // Paired with the cases by index, so a new case needs its message at the same position. The
    // two memory region calls put a sentence of their own before the common text, and an empty id
    // is reported as not provided instead of not found.
    const QStringList expected{"Unable to read memory regions. Device id not found: dX.",
                               "Unable to set memory regions. Device id not found: dX.",
                               "Device id not found: dX.",
                               "Device id not found: dX.",
                               "Device id not found: dX.",
                               "Device id not found: dX.",
                               "Location not found. Device id not provided."};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].failure(), expected.at(int(i)));
    }

    // These calls have no status to carry a message. An unknown device shows as an empty record or
    // list, false, or a null pointer, and callers have to test for that.
    EXPECT_TRUE(manager.getMemoryLocation("dX").id().isEmpty());
    EXPECT_TRUE(manager.getAvailableLocations("dX").empty());
    EXPECT_FALSE(manager.isLocationEnabled("dX", "A"));
    EXPECT_FALSE(manager.updateRoute("dX", nullptr, ZvRouteUpdate("r", {})));
    EXPECT_EQ(manager.createMimeData("dX", "A"), nullptr);
    EXPECT_EQ(manager.devicePartNumber("dX"), "");
    EXPECT_TRUE(manager.getAliases("dX", "A").isEmpty());
    EXPECT_FALSE(manager.getDiagramShapeData("dX", "r", "t", false));
    std::vector<ZvLocationRecord> found;
    manager.locationsWithBehavior("dX", "uart", found);
    EXPECT_TRUE(found.empty());
    // There is no result to check here: the call just has to return when the changed device is
    // unknown.
    manager.notifyDesignChanges({{"A"}, {}, "dX"});

    // Known ids reach their device's modifier.
    EXPECT_EQ(manager.devicePartNumber("device1"), "COP-1");
    EXPECT_EQ(manager.getAliases("device0", "A"), QStringList{"alias"});
    EXPECT_TRUE(manager.getAliases("", "A").isEmpty());
    // One call from three requests for A: those with dX and with the empty id were answered
    // without asking the server.
    EXPECT_EQ(fixture.handler->callCount("getAliases A"), 1);
    // C offers both uart and spi, but the answer is the template of the personality that stands
    // there.
    EXPECT_EQ(manager.personalityTemplateId("device1", "C"), "uart-1.0");
    // The upper-case "SPI" finds the template spi-1.0, so the match ignores case. The vector is
    // still empty from the dX call above, which is why exactly one record is expected.
    manager.locationsWithBehavior("device1", "SPI", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().id(), "C");
    // An empty reserved list is no sign of an unknown device: the known ones give the same answer
    // here.
    for (const char *device : {"device0", "device1", "dX"}) {
        EXPECT_TRUE(manager.reservedListQuery(device, true, true, "x").isEmpty());
    }
}

// The device choice depends on how many devices match: none is an error, one is taken without a
// question, and several are put to the user.
TEST(ManagerDevices, TheDeviceThatSupportsAFeature)
{
    struct Case
    {
        const char *name;
        QStringList behaviors;
        QString answer;
        QString result;
        QString failure;
        QStringList asked;
    };
    // Declining is no failure: the result has a value, and that value is empty. In the case with
    // spi, uart and none, spi matches device1 and uart matches both, yet device1 is offered once,
    // and the list follows the device order, not the order of the behaviours.
    const Case cases[] = {
        {"both devices: the user chooses", {"uart"}, "device1", "device1", {}, {"DEVICE device0,device1"}},
        {"both, declined", {"uart"}, "", "", {}, {"DEVICE device0,device1"}},
        {"one device, no question", {"spi"}, "", "device1", {}, {}},
        {"two behaviours of one device: offered once", {"spi", "uart", "none"}, "device0", "device0", {},
         {"DEVICE device0,device1"}},
        {"none", {"can"}, "", "", "No devices found that support this feature.", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New prompts for each case, so that the recorded lines hold this case's question and
        // nothing from the case before.
        auto *prompts = new RecordingPrompts;
        prompts->deviceAnswer = c.answer;
        ScriptedServerFixture fixture(prompts, scriptTwoDevices);
        ASSERT_TRUE(fixture.opened);
        const ZvResultOrError<QString> device = fixture.manager->promptForSpecificDeviceId(c.behaviors);
        // An empty failure text means that success is expected, which sends the declined case to
        // the other branch with an empty result.
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(device.status().message(), c.failure);
        } else {
            ASSERT_TRUE(device.hasValue());
            EXPECT_EQ(device.value(), c.result);
        }
        EXPECT_EQ(prompts->lines, c.asked);
    }

    // This manager has opened no file, and the single-string overload reports that as an error
    // that names the function.
    auto *prompts = new RecordingPrompts;
    ZvDesignFileManager closed(std::nullopt, prompts, new QUndoStack, nullptr, false);
    EXPECT_EQ(closed.promptForSpecificDeviceId(QString("uart")).status().message(),
              "promptForSpecificDeviceId: file not open");
}

// The path of a found location reads device, location, template and a last part that is empty
// here. Looking up "first" passes over A and ends at B of device0, while "shared2" is found only
// after device0 has no match.
TEST(ManagerDevices, PersonalitySearchGoesDeviceByDevice)
{
    ScriptedServerFixture fixture(nullptr, scriptTwoDevices);
    ASSERT_TRUE(fixture.opened);
    struct Case
    {
        QString identifier;
        QStringList path;
    };
    const Case cases[] = {
        {"first", {"device0", "B", "uart-1.0", ""}},
        {"shared2", {"device1", "C", "uart-1.0", ""}},
        {"shared", {"device0", "A", "uart-1.0", ""}},
        {"nowhere", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        const std::unique_ptr<ZvLocation> location = fixture.manager->findPersonalityLocation(c.identifier);
        // An empty expected path stands for no match, which the search reports as a null pointer.
        if (c.path.isEmpty()) {
            EXPECT_FALSE(location);
        } else {
            ASSERT_TRUE(location);
            EXPECT_EQ(location->path(), c.path);
        }
    }
}

// The helpers build locations from their arguments alone, so they work on a manager with no open
// file and do not check that the device exists.
TEST(ManagerDevices, LocationHelpers)
{
    ZvDesignFileManager manager(std::nullopt, new RecordingPrompts, new QUndoStack, nullptr, false);
    EXPECT_EQ(manager.makeLocation("d", "L", "name")->path(), (QStringList{"d", "L", "", "name"}));
    struct Case
    {
        QString path;
        QStringList expected;
    };
    // The text before the dot becomes the location id and the text after it the last part:
    // "block[0].unit[3]" gives "block[0]" and "unit[3]". Without a dot the whole text goes to the
    // last part, and the malformed "a[" leaves both empty.
    const Case cases[] = {
        {"block[0].unit[3]", {"d", "block[0]", "", "unit[3]"}},
        {"top[2]", {"d", "", "", "top[2]"}},
        {"a[", {"d", "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(manager.makeLocationFromPath("d", c.path)->path(), c.expected);
    }
}

TEST(ManagerDevices, DesignChangesReachTheDevicesViews)
{
    ScriptedServerFixture fixture(nullptr, scriptTwoDevices);
    ASSERT_TRUE(fixture.opened);
    ZvDesignFileManager &manager = *fixture.manager;
    std::vector<std::pair<QString, std::set<QString>>> locations;
    QObject::connect(&manager, &ILvxDesignFileManager::locationChanged,
                     [&](const QString &deviceId, const std::set<QString> &ids) { locations.emplace_back(deviceId,
                         ids); });
    std::vector<std::set<std::pair<QString, QString>>> parameters;
    QObject::connect(&manager, &ZvDesignFileManager::paramValueChanged,
                     [&](const std::set<std::pair<QString, QString>> &ids) { parameters.push_back(ids); });

    // This first read brings the count of alias requests to 1, the starting point for the count of
    // 2 at the end.
    manager.getAliases("device0", "A");
    // Neither notification has anything to deliver: the first names a location but no device, the
    // second a device but no changes. No signal may follow.
    manager.notifyDesignChanges({{"A"}, {}, ""});
    manager.notifyDesignChanges({{}, {}, "device0"});
    EXPECT_TRUE(locations.empty());
    EXPECT_TRUE(parameters.empty());

    // One notification feeds both signals. The location signal carries the device id with its ids,
    // whereas the parameter signal carries just pairs of location and parameter.
    manager.notifyDesignChanges({{"A"}, {{"A", "baud"}}, "device0"});
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations.front(), (std::pair<QString, std::set<QString>>{"device0", {"A"}}));
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters.front(), (std::set<std::pair<QString, QString>>{{"A", "baud"}}));
    // The changed location is read again.
    manager.getAliases("device0", "A");
    EXPECT_EQ(fixture.handler->callCount("getAliases A"), 2);
}

} // namespace
} // namespace lvxtest::design

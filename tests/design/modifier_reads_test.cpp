// The device modifier's reads and caches, against the scripted server.
#include "scriptedserver.h"

#include "design/devicemodifier.h"
#include "protocol/configurator_server_types.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace lvxtest::design {
namespace {

namespace rpc = norda::config_hw::rpcapi;
using norda::config_toolkit::ZvDesignFileDeviceModifier;
using norda::config_toolkit::ZvDesignFileManager;
using norda::config_toolkit::ZvLockReasons;

// The display name differs from the id, so a check on one text cannot pass by reading the other.
// The device id is "device0", the same key under which the fixtures register their data.
rpc::LocationInfo readLocation(const std::string &id)
{
    rpc::LocationInfo location;
    location.__set_deviceId("device0");
    location.__set_id(id);
    location.__set_displayName("display " + id);
    return location;
}

// The type comes in as a plain int so that a test can pass a number the enum does not name, such
// as the 99 used further down.
rpc::Param readParam(const std::string &id, const std::string &value, int type = rpc::ParamType::STRING)
{
    rpc::Param param;
    param.__set_id(id);
    param.__set_displayName(id);
    param.__set_value(value);
    param.__set_editable(true);
    param.__set_visible(true);
    // The cast lets a number outside the enum through unchanged; it is the modifier's conversion
    // of the reply that refuses it, not this helper.
    param.__set_type(static_cast<rpc::ParamType::type>(type));
    return param;
}

// The file name is built from the id, so "uart-1.2" gives "uart-1.2.tpl", which is the text the
// template file check expects.
rpc::PersonalityTemplate readTemplate(const std::string &id, const std::string &displayName = "T")
{
    rpc::PersonalityTemplate personalityTemplate;
    personalityTemplate.__set_id(id);
    personalityTemplate.__set_displayName(displayName);
    personalityTemplate.__set_file(id + ".tpl");
    return personalityTemplate;
}

// Builds the same personality for any location; only the ids that contain the location and the
// optional parent differ. An empty parent means a root.
rpc::Personality readPersonality(const std::string &location, const std::string &parent = {})
{
    rpc::Personality personality;
    personality.__set_id("p-" + location);
    personality.__set_locationId(readLocation(location));
    personality.__set_personalityTemplate(readTemplate("uart-1.2", "UART"));
    personality.__set_parameters({readParam("baud", "9600")});
    // "hidden" is in the full list but not in the one above. This is what separates getParameters,
    // which gives "baud" alone, from getParameterValue, which also finds "hidden".
    personality.__set_allParameters({readParam("baud", "9600"), readParam("hidden", "h")});
    personality.__set_exposedMembers({{"name", "uart0"}});
    // For a root the setter is not called at all, so the parent field stays as constructed instead
    // of being assigned an empty text.
    if (!parent.empty())
        personality.__set_parentId(parent);
    return personality;
}

// L1 and L2 hold personalities (L2 under L1), L3 none; each location has
// aliases, lock reasons and templates.
ScriptedDeviceData readsData()
{
    ScriptedDeviceData data;
    data.locations = {readLocation("L1"), readLocation("L2"), readLocation("L3")};
    data.personalities = {{"L1", readPersonality("L1")}, {"L2", readPersonality("L2", "L1")}};
    for (const char *id : {"L1", "L2", "L3"}) {
        data.aliases[id] = {std::string("alias-") + id};
        // The reasons are filed under kind 1, and the text contains the location id, so a reply
        // mixed up between locations would be visible.
        data.lockReasons[id] = {{1, {std::string("enabled ") + id}}};
        data.templates[id] = {readTemplate("uart-1.2", "UART")};
    }
    // Documented parameters are given to L3 alone, the one location without a personality, because
    // getParameters falls back to them there.
    data.paramDocs["L3"] = {readParam("doc", "d")};
    return data;
}

// Runs one scripted server with "device0" set up from the given data. Tests take it by value per
// case, so call counts start at zero and no cache is carried over from one case to the next.
struct ReadsFixture
{
    // The setup callback refers to the constructor's own parameter and moves out of it. It
    // therefore has to run while the server member is being constructed, and a second run would
    // find the data already moved away.
    ReadsFixture(ScriptedDeviceData data = readsData())
        : server(nullptr, [&](ScriptedHandler &handler) { handler.setDeviceData("device0", std::move(data)); })
    {}
    // The pointer is dereferenced without a check, which is why the tests assert that the design
    // was opened before they ask for the modifier.
    ZvDesignFileDeviceModifier &modifier() { return *server.manager->deviceModifier("device0"); }
    // The text has to name the whole call, with location and suffix. A read with " +params" is
    // counted apart from the same read without it, and several tests rely on that difference.
    int calls(const std::string &call) const { return server.handler->callCount(call); }

    ScriptedServerFixture server;
};

// Counts server calls over a fixed sequence: L1 twice, L2 once, then a change notice for L1, then
// both once more. A cached read of L1 goes from 1 call to 2, an uncached one from 2 to 3.
TEST(ModifierReads, CachesUntilTheLocationChanges)
{
    struct Case
    {
        const char *name;
        // The result is dropped, so reads with different return types fit one signature; the test
        // looks at the calls made and not at the values.
        std::function<void(ZvDesignFileDeviceModifier &, const QString &)> read;
        std::string call;   // before the location id
        std::string suffix; // after it
        bool cached;
        // Every personality's parameters are read again after any change.
        bool othersReadAgain;
    };
    // The "parameters" row names the same server call as "personality with parameters", because
    // getParameters gets its list through that read. The last two rows are not cached, so their L2
    // count rises simply because L2 is read again.
    const Case cases[] = {
        {"aliases", [](auto &m, const QString &id) { m.getAliases(id); }, "getAliases ", "", true, false},
        {"lock reasons", [](auto &m, const QString &id) { m.getLockReason(id); }, "getLockReasons ", "", true, false},
        {"templates", [](auto &m, const QString &id) { m.getPersonalityTemplates(id); },
         "getPersonalityTemplateChoices ", "", true, false},
        {"personality", [](auto &m, const QString &id) { m.hasInstantiatedPersonality(id); },
         "getInstantiatedPersonality ", "", true, false},
        {"personality with parameters", [](auto &m, const QString &id) { m.getInstantiatedPersonality(id); },
         "getInstantiatedPersonality ", " +params", true, true},
        {"parameters", [](auto &m, const QString &id) { m.getParameters(id); }, "getInstantiatedPersonality ",
         " +params", true, true},
        {"default name", [](auto &m, const QString &id) { m.getDefaultName(id); }, "getDefaultName ", "", false,
         true},
        {"code preview", [](auto &m, const QString &id) { m.getCodePreview(id); }, "getCodePreview ", "", false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadsFixture fixture;
        ASSERT_TRUE(fixture.server.opened);
        // The key is put together from three parts, for example "getInstantiatedPersonality " +
        // "L1" + " +params". The space before the id and the one in the suffix belong to the key.
        const std::string first = c.call + "L1" + c.suffix;
        const std::string second = c.call + "L2" + c.suffix;
        c.read(fixture.modifier(), "L1");
        c.read(fixture.modifier(), "L1");
        c.read(fixture.modifier(), "L2");
        EXPECT_EQ(fixture.calls(first), c.cached ? 1 : 2);
        EXPECT_EQ(fixture.calls(second), 1);

        // Only L1 is named as changed. L2 is read again afterwards to show whether the notice
        // reaches beyond the named location.
        fixture.modifier().notifyLocationsChanged({"L1"});
        c.read(fixture.modifier(), "L1");
        c.read(fixture.modifier(), "L2");
        EXPECT_EQ(fixture.calls(first), c.cached ? 2 : 3);
        // For aliases, lock reasons, templates and the personality without parameters, L2 is still
        // answered from the cache and stays at 1. The reads with parameters go back to the server
        // and reach 2.
        EXPECT_EQ(fixture.calls(second), c.othersReadAgain ? 2 : 1);
        EXPECT_TRUE(fixture.server.prompts->errors().isEmpty());
    }
}

// A reply with an error, warning or info status is an answer and is kept, so later reads fail with
// the same text without asking again. An application exception is no answer: it is shown to the
// user and the next read asks once more.
TEST(ModifierReads, RepliesThatAreCachedAndOnesThatAreNot)
{
    struct Case
    {
        const char *name;
        ReplyKind kind;
        bool cached;
        QStringList shown;
    };
    const Case cases[] = {
        {"ERROR", ReplyKind::Error, true, {}},
        {"WARNING", ReplyKind::Warning, true, {}},
        {"INFO", ReplyKind::Info, true, {}},
        {"application exception", ReplyKind::ApplicationException, false, {"refused", "refused"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadsFixture fixture;
        ASSERT_TRUE(fixture.server.opened);
        fixture.server.handler->setReply("getInstantiatedPersonality L1", c.kind, "refused");
        // The form with parameters is scripted to fail as well, so the read fails whether or not
        // it reaches the server. The call count below is what tells the two ways apart.
        fixture.server.handler->setReply("getInstantiatedPersonality L1 +params", c.kind, "refused");
        for (int round = 0; round < 2; ++round) {
            const auto read = fixture.modifier().getInstantiatedPersonality("L1", false);
            EXPECT_FALSE(read.hasValue());
            // The status code is -1 for all four kinds; a caller cannot tell from the result
            // whether the failure was cached.
            EXPECT_EQ(read.status().code(), -1);
            EXPECT_EQ(read.status().message(), "refused");
        }
        // A failed read without parameters also answers the read with them.
        EXPECT_FALSE(fixture.modifier().getInstantiatedPersonality("L1").hasValue());
        // With a cached failure the three reads cost one call in total. After an exception both
        // rounds ask, which makes 2, and the read with parameters makes its own call.
        EXPECT_EQ(fixture.calls("getInstantiatedPersonality L1"), c.cached ? 1 : 2);
        EXPECT_EQ(fixture.calls("getInstantiatedPersonality L1 +params"), c.cached ? 0 : 1);
        // Only the first two lines are compared, those of the two rounds. Anything shown by the
        // later read with parameters is left out of the comparison.
        EXPECT_EQ(fixture.server.prompts->errors().mid(0, 2), c.shown);

        // The list reads cache nothing after an application exception.
        fixture.server.prompts->lines.clear();
        // L2 is used because its aliases have not been read in this fixture. The shown lines were
        // cleared just before, so the last check sees the texts of these two reads alone.
        fixture.server.handler->setReply("getAliases L2", ReplyKind::ApplicationException, "no aliases");
        EXPECT_TRUE(fixture.modifier().getAliases("L2").isEmpty());
        EXPECT_TRUE(fixture.modifier().getAliases("L2").isEmpty());
        EXPECT_EQ(fixture.calls("getAliases L2"), 2);
        EXPECT_EQ(fixture.server.prompts->errors(), (QStringList{"no aliases", "no aliases"}));
    }
}

// Builds a manager without a client and reads through a modifier made by hand. Some reads check
// for an open design first and return quietly; others go on to the missing client and show an
// internal error.
TEST(ModifierReads, WithoutAClientEmptyRepliesAreCached)
{
    // The pointer is kept beside the manager so that the shown lines can be read back; it is used
    // only while the manager is alive.
    auto *prompts = new RecordingPrompts;
    ZvDesignFileManager manager(std::nullopt, prompts, new QUndoStack, nullptr, false);
    // Declared after the manager whose address it takes, so it is destroyed before the manager is.
    ZvDesignFileDeviceModifier modifier(&manager, {"MCU-1", "device0", "MCU-1", "mcu"});

    // No design open: the reads that check it give nothing and show nothing.
    EXPECT_TRUE(modifier.getAliases("L1").isEmpty());
    EXPECT_TRUE(modifier.getAvailableLocations().empty());
    EXPECT_TRUE(modifier.getCodePreview("L1").isEmpty());
    EXPECT_TRUE(modifier.getDefaultName("L1").isEmpty());
    EXPECT_TRUE(modifier.getLockReason("L1").empty());
    EXPECT_TRUE(modifier.getParameters("L1").empty());
    // The quiet reads above return before they touch the cache. An entry left behind here would
    // let a later read take an empty answer for a known one.
    EXPECT_FALSE(modifier.hasCacheEntry("L1"));
    EXPECT_TRUE(prompts->lines.isEmpty());

    // The reads that do not check it run into the missing client.
    EXPECT_TRUE(modifier.getPersonalityTemplates("L1").empty());
    EXPECT_TRUE(modifier.getPersonalityTemplates("L1").empty());
    // Two reads but a single message: the empty reply of the first was cached and answered the
    // second.
    EXPECT_EQ(prompts->errors(), QStringList{"getPersonalityTemplates: Internal error: File not open"});
    EXPECT_TRUE(modifier.getEnabledLocationIds().empty());
    EXPECT_EQ(prompts->errors().last(), "getEnabledLocationIds: Internal error: File not open");

    struct Case
    {
        QString location;
        QString message;
    };
    // The empty id gets its own message although no file is open either, so the id is checked
    // before the open state.
    const Case cases[] = {
        {"L1", "getInstantiatedPersonality: file is not open"},
        {"", "getInstantiatedPersonality: \"\" is not a valid location ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const auto read = modifier.getInstantiatedPersonality(c.location);
        EXPECT_EQ(read.status().message(), c.message);
        // The failure itself is stored, even under the empty id, so an entry exists for a location
        // that cannot be valid.
        EXPECT_TRUE(modifier.hasCacheEntry(c.location));
        // Both bits are set after a single failed read. The mask leaves other bits out, since L1
        // already went through the template read above.
        EXPECT_EQ(modifier.locationCacheEntry(c.location).flags & (8 | 16), 8 | 16);
    }
    // Still the two messages from before the loop: the failed personality reads report through
    // their status and show nothing.
    EXPECT_EQ(prompts->errors().size(), 2);
    EXPECT_TRUE(modifier.getMemoryLocation().id().isEmpty());
    EXPECT_TRUE(modifier.reservedListQuery(true, false, "x").isEmpty());
}

// The list and the lookup by id treat duplicates differently. The list keeps both L1 entries,
// giving 4, while the lookup returns the later one, "second L1".
TEST(ModifierReads, LocationsKeepTheLastOfADuplicateId)
{
    ScriptedDeviceData data = readsData();
    rpc::LocationInfo duplicate = readLocation("L1");
    duplicate.__set_displayName("second L1");
    data.locations.push_back(duplicate);
    ReadsFixture fixture(data);
    ASSERT_TRUE(fixture.server.opened);

    EXPECT_EQ(fixture.modifier().getAvailableLocations().size(), 4u);
    const auto found = fixture.modifier().getLocation("L1");
    ASSERT_TRUE(found.hasValue());
    EXPECT_EQ(found.value().displayName(), "second L1");
    const auto missing = fixture.modifier().getLocation("L9");
    EXPECT_EQ(missing.status().message(), "Location not found: L9");
    // The list, the lookup that succeeds and the one that fails share one server call. A missing
    // id does not cause the locations to be read again.
    EXPECT_EQ(fixture.calls("getLocations device0"), 1);

    // Even an empty set of changed ids drops the cached locations, so the next lookup makes the
    // second call.
    fixture.modifier().notifyLocationsChanged({});
    fixture.modifier().getLocation("L1");
    EXPECT_EQ(fixture.calls("getLocations device0"), 2);
}

// In the first row the keys 7 and 9 are not known kinds, so "b" and "c" are gathered under 0 in
// key order, and the empty text beside "a" is dropped. A kind left with no texts gets no entry, so
// the last row ends as an empty map.
TEST(ModifierReads, LockReasonsByKind)
{
    struct Case
    {
        const char *name;
        std::map<std::int32_t, std::vector<std::string>> reply;
        ZvLockReasons expected;
    };
    const Case cases[] = {
        {"known kinds, unknown keys shared, empty texts dropped",
         {{1, {"a", ""}}, {7, {"b"}}, {9, {"c"}}},
         {{1, {"a"}}, {0, {"b", "c"}}}},
        {"every kind", {{0, {"u"}}, {2, {"d"}}, {4, {"c1", "c2"}}}, {{0, {"u"}}, {2, {"d"}}, {4, {"c1", "c2"}}}},
        {"only empty texts", {{1, {""}}, {4, {"", ""}}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDeviceData data = readsData();
        data.lockReasons["L1"] = c.reply;
        ReadsFixture fixture(data);
        ASSERT_TRUE(fixture.server.opened);
        EXPECT_EQ(fixture.modifier().getLockReason("L1"), c.expected);
        EXPECT_EQ(fixture.modifier().getLockReason("L1"), c.expected);
        // One call for two reads also holds for the row whose result is empty, so an empty result
        // counts as cached and is not mistaken for "not read yet".
        EXPECT_EQ(fixture.calls("getLockReasons L1"), 1);
    }
}

// Family and version are split at the dash and versions compare by number, so 1.10 is later than
// 1.9 and 1.2. Plain text order would put 1.10 first and choose 1.9 as the latest.
TEST(ModifierReads, TemplateItemsAndTheLatestOfEachFamily)
{
    ScriptedDeviceData data = readsData();
    data.templates["L1"] = {readTemplate("abc-1.9", "x"), readTemplate("abc-1.10", "x"), readTemplate("nodash", "n"),
                            readTemplate("def-2.0", "d"), readTemplate("abc-1.2", "x")};
    ReadsFixture fixture(data);
    ASSERT_TRUE(fixture.server.opened);

    QStringList latest;
    for (const auto &item : fixture.modifier().latestTemplateItems("L1"))
        latest.append(item.id());
    // "nodash" has no version part and is left out of the latest ones, though the full item list
    // below still has all five entries.
    EXPECT_EQ(latest, (QStringList{"abc-1.10", "def-2.0"}));

    QStringList sorted;
    for (const auto &item : fixture.modifier().getPersonalityTemplateItems("L1"))
        sorted.append(item.text());
    ASSERT_EQ(sorted.size(), 5);
    // The item text joins the display name and the version: "d" with id "def-2.0" becomes "d-2.0".
    // That is why the order here starts with "d" and not with "abc".
    EXPECT_EQ(sorted.first(), "d-2.0");
    EXPECT_LT(sorted.indexOf("x-1.9"), sorted.indexOf("x-1.10"));
    EXPECT_LT(sorted.indexOf("x-1.2"), sorted.indexOf("x-1.9"));
    // Both lists are derived from the same cached templates, so asking for the latest and then for
    // all of them costs one call.
    EXPECT_EQ(fixture.calls("getPersonalityTemplateChoices L1"), 1);
    EXPECT_TRUE(fixture.modifier().hasPersonalityTemplates("L1"));
    EXPECT_FALSE(fixture.modifier().hasPersonalityTemplates("L9"));
}

TEST(ModifierReads, ParametersValuesMembersAndParents)
{
    ScriptedDeviceData data = readsData();
    // L4 has a personality but is not among the locations, which shows that the parent walk
    // follows personalities and does not need the location list.
    data.personalities["L4"] = readPersonality("L4", "L2");
    ReadsFixture fixture(data);
    ASSERT_TRUE(fixture.server.opened);
    ZvDesignFileDeviceModifier &modifier = fixture.modifier();

    // Without a personality the documented parameters stand in.
    ASSERT_EQ(modifier.getParameters("L3").size(), 1u);
    EXPECT_EQ(modifier.getParameters("L3").front().id(), "doc");
    ASSERT_EQ(modifier.getParameters("L1").size(), 1u);
    EXPECT_EQ(modifier.getParameters("L1").front().id(), "baud");
    EXPECT_TRUE(modifier.getParameters("").empty());

    EXPECT_EQ(modifier.getParameterValue("L1", "hidden"), "h");
    EXPECT_EQ(modifier.getParameterValue("L1", "none"), "");
    // The documented parameter has the value "d", yet the result is empty: values are taken from a
    // personality, and the fallback applies to the parameter list alone.
    EXPECT_EQ(modifier.getParameterValue("L3", "doc"), "");
    EXPECT_EQ(modifier.getExposedMember("L1", "name"), "uart0");
    EXPECT_EQ(modifier.getExposedMember("L1", "other"), "");
    EXPECT_EQ(modifier.getPersonalityTemplateId("L1"), "uart-1.2");
    EXPECT_EQ(modifier.getPersonalityTemplateFile("L1"), "uart-1.2.tpl");
    EXPECT_EQ(modifier.getPersonalityTemplateId("L3"), "");

    EXPECT_EQ(modifier.parentLocationId("L4"), "L2");
    // The walk goes from L4 to L2 to L1 and stops there, because L1 names no parent. A location
    // without a parent is its own root, and an empty id gives an empty root.
    EXPECT_EQ(modifier.rootLocationId("L4"), "L1");
    EXPECT_EQ(modifier.rootLocationId("L1"), "L1");
    EXPECT_EQ(modifier.rootLocationId(""), "");

    // The code preview needs a location; the default name asks the server
    // even without one.
    EXPECT_EQ(modifier.getCodePreview(""), "");
    // The trailing space is part of the key: it is the call as it would be recorded with an empty
    // location id.
    EXPECT_EQ(fixture.calls("getCodePreview "), 0);
    EXPECT_EQ(modifier.getDefaultName(""), "name of ");
    EXPECT_EQ(fixture.calls("getDefaultName "), 1);
    EXPECT_EQ(modifier.getCodePreview("L1"), "preview of L1");

    const std::set<std::string> enabled = modifier.getEnabledLocationIds();
    EXPECT_TRUE(enabled.empty());
    EXPECT_EQ(fixture.calls("getEnabledLocations device0"), 1);
    // Reading L3, which has no personality, is an ordinary empty answer and shows nothing to the
    // user.
    EXPECT_TRUE(fixture.server.prompts->errors().isEmpty());
}

// A parameter type the configurator does not know refuses the reply: the
// read fails with the conversion's text, nothing is cached and the program
// goes on.
TEST(ModifierReads, ARootWalkStopsWhereTheParentsComeBackAround)
{
    // Each chain ends at the last location reached before one repeats.
    struct Case
    {
        const char *name;
        std::map<std::string, std::string> parents;
        QString start;
        QString root;
    };
    // In the last row the walk goes from C to A to B; B names A, which was already visited, so B
    // is the result. Without remembering the visited locations the walk would not end.
    const Case cases[] = {
        {"two locations naming each other", {{"A", "B"}, {"B", "A"}}, "A", "B"},
        {"the other end of the same cycle", {{"A", "B"}, {"B", "A"}}, "B", "A"},
        {"a location its own parent", {{"A", "A"}}, "A", "A"},
        {"a chain that runs into a cycle", {{"C", "A"}, {"A", "B"}, {"B", "A"}}, "C", "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDeviceData data = readsData();
        // The added ids A, B and C do not collide with L1 and L2 of the base data, so their
        // parents come from the row alone.
        for (const auto &[location, parent] : c.parents)
            data.personalities[location] = readPersonality(location, parent);
        ReadsFixture fixture(data);
        ASSERT_TRUE(fixture.server.opened);
        EXPECT_EQ(fixture.modifier().rootLocationId(c.start), c.root);
    }
}

TEST(ModifierReads, AParameterOfAnUnknownTypeFailsTheRead)
{
    ScriptedDeviceData data = readsData();
    // Only the plain parameter list gets the odd type; the full list stays valid. One
    // unconvertible entry is enough to fail the whole personality.
    data.personalities["L1"].__set_parameters({readParam("odd", "1", 99)});
    data.paramDocs["L3"] = {readParam("odd", "1", 99)};
    ReadsFixture fixture(data);
    ASSERT_TRUE(fixture.server.opened);

    for (int round = 0; round < 2; ++round) {
        const auto read = fixture.modifier().getInstantiatedPersonality("L1");
        EXPECT_FALSE(read.hasValue());
        EXPECT_EQ(read.status().message(), "Unknown parameter type.");
    }
    // Two rounds, two calls: unlike a reply with an error status, a reply that cannot be converted
    // is asked for again.
    EXPECT_EQ(fixture.calls("getInstantiatedPersonality L1 +params"), 2);
    // The fallback to documented parameters goes through the same conversion. getParameters has no
    // status to return, so the failure becomes an empty list plus the third of the messages below.
    EXPECT_TRUE(fixture.modifier().getParameters("L3").empty());
    EXPECT_EQ(fixture.server.prompts->errors(),
              (QStringList{"Unknown parameter type.", "Unknown parameter type.", "Unknown parameter type."}));
    // The refused reply does not raise the manager's fatal flag, so the session stays usable.
    EXPECT_FALSE(ZvDesignFileManager::fatalServerErrorOccurred());
}

} // namespace
} // namespace lvxtest::design

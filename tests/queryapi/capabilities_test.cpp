/*
 * Checks how required capabilities are matched against provided ones, with and without a filter by
 * type, and how both kinds of set are printed, compared and searched for generation numbers. Sets
 * are built from lists of expression strings, and several tests walk a local table whose rows pair
 * such lists with the expected result. The matching tables run each row from the consumer and from
 * the provider, so the two directions have to agree.
 */
#include "queryapi/manifestdb/capabilities.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Category and description stay at their defaults, because the type filter tests need just a token
// and its types.
CapabilityDefinition capabilityOfTypes(const char *token, QStringList types)
{
    CapabilityDefinition definition;
    definition.name = QString::fromLatin1(token).toUpper();
    definition.token = QString::fromLatin1(token);
    definition.types = std::move(types);
    return definition;
}

} // namespace

TEST(Capabilities, MatchesRequirementsAgainstProvisionsBothWays)
{
    struct Case
    {
        const char *name;
        QStringList required;
        QStringList provided;
        bool matches;
    };
    // Names split by spaces, or held in separate strings, must all be provided, while a bracket
    // group or comma run needs just one. So "a b" against "a" fails on b, but "[a,b]" against "b"
    // passes.
    const Case cases[] = {
        {"no requirements, empty provider", {}, {}, true},
        {"no requirements, some provider", {}, {"x"}, true},
        {"requirement met", {"a b"}, {"a b c"}, true},
        {"one requirement missing", {"a b"}, {"a"}, false},
        {"alternative met", {"[a,b]"}, {"b"}, true},
        {"alternative not met", {"[a,b]"}, {"c"}, false},
        {"comma run is an alternative", {"a,b"}, {"a"}, true},
        {"requirements from two expressions", {"a", "b"}, {"a"}, false},
        {"case matters", {"A"}, {"a"}, false},
        {"requirement against nothing", {"a"}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CapabilitiesConsumer consumer(c.required);
        const CapabilitiesProvider provider(c.provided);
        EXPECT_EQ(consumer.matches(provider), c.matches);
        EXPECT_EQ(provider.matches(consumer), c.matches);
    }
}

// A requirement is met by something provided, never by the same requirement on the other side, so
// a consumer of "a" does not match its own equal. Two providers match because neither requires
// anything.
TEST(Capabilities, SameSidesMatchOnlyWithoutRequirements)
{
    EXPECT_TRUE(CapabilitiesProvider({"a"}).matches(CapabilitiesProvider({"b"})));
    EXPECT_TRUE(CapabilitiesConsumer().matches(CapabilitiesConsumer({"a"})));
    EXPECT_FALSE(CapabilitiesConsumer({"a"}).matches(CapabilitiesConsumer({"a"})));
}

TEST(Capabilities, TypesNarrowTheRequirementsThatTakePart)
{
    // The order of this list matters: "ble" is defined twice and ends up as peripheral, so the
    // "radio" filter no longer covers it.
    const CapabilityDefinitions definitions{
        capabilityOfTypes("uart", {"peripheral"}),
        capabilityOfTypes("wifi", {"radio"}),
        capabilityOfTypes("ble", {"radio"}),
        // A later definition of the same token decides.
        capabilityOfTypes("ble", {"peripheral"}),
    };
    struct Case
    {
        const char *name;
        QStringList required;
        QStringList provided;
        QStringList types;
        bool matches;
    };
    // A requirement takes part if its definition has one of the row's types; an empty type list
    // turns the filter off. Ignoring "wifi" gives a match against "x" but not against an empty
    // provider, so having every requirement ignored differs from having none. In "[wifi,uart]"
    // under "peripheral" just uart counts, so providing wifi does not help.
    const Case cases[] = {
        {"typed requirement met", {"uart"}, {"uart"}, {"peripheral"}, true},
        {"typed requirement missing", {"uart"}, {"x"}, {"peripheral"}, false},
        {"other type ignored", {"wifi"}, {"x"}, {"peripheral"}, true},
        {"undefined ignored", {"mystery"}, {"x"}, {"peripheral"}, true},
        {"all ignored, nothing provided", {"wifi"}, {}, {"peripheral"}, false},
        {"later definition decides", {"ble"}, {"x"}, {"radio"}, true},
        {"later definition takes part", {"ble"}, {"x"}, {"peripheral"}, false},
        {"only taking-part alternatives count", {"[wifi,uart]"}, {"wifi"}, {"peripheral"}, false},
        {"taking-part alternative provided", {"[wifi,uart]"}, {"uart"}, {"peripheral"}, true},
        {"no types: everything takes part", {"wifi"}, {"x"}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CapabilitiesConsumer consumer(c.required);
        const CapabilitiesProvider provider(c.provided);
        EXPECT_EQ(consumer.matches(provider, c.types, definitions), c.matches);
        EXPECT_EQ(provider.matches(consumer, c.types, definitions), c.matches);
    }
}

TEST(Capabilities, TextsSortTheirEntries)
{
    struct Case
    {
        const char *name;
        QString text;
        const char *expected;
    };
    // A consumer prints each requirement in brackets, even a single name, so "x [a,b]" becomes
    // "[a,b],[x]". Provider names are bare, and upper case sorts before lower case.
    const Case cases[] = {
        {"consumer", CapabilitiesConsumer({"x [a,b]"}).toString(),
         "Required capabilities: [a,b],[x]"},
        {"empty consumer", CapabilitiesConsumer().toString(), "Required capabilities: "},
        {"provider", CapabilitiesProvider({"b B a"}).toString(), "Provided capabilities: B,a,b"},
        {"empty provider", CapabilitiesProvider::empty().toString(), "Provided capabilities: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, QString::fromLatin1(c.expected));
    }
}

TEST(Capabilities, BspGenVersionsComeFromWholeNames)
{
    struct Case
    {
        QStringList expressions;
        QList<int> generations;
    };
    // The digits must run to the end of the name, so "bsp_gen4x" and "xbsp_gen1" give nothing.
    // Results are ascending without repeats: "bsp_gen5" and "bsp_gen05" together give one 5. A
    // number too large for int yields 0 instead of being dropped.
    const Case cases[] = {
        {{"bsp_gen4 bsp_gen3 bsp_gen4x"}, {3, 4}},
        {{"[bsp_gen5, other] bsp_gen05"}, {5}},
        {{"xbsp_gen1 bsp_gen"}, {}},
        {{"bsp_gen99999999999"}, {0}},
        {{"bsp_gen2", "bsp_gen1,bsp_gen2"}, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expressions.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(CapabilitiesProvider(c.expressions).bspGenVersions(), c.generations);
        EXPECT_EQ(CapabilitiesConsumer(c.expressions).bspGenVersions(), c.generations);
    }
}

TEST(Capabilities, SidesAndSameness)
{
    const CapabilitiesConsumer consumer({"a b", "[c,d]"});
    const CapabilitiesProvider provider({"a b"});
    EXPECT_TRUE(consumer.provided().isEmpty());
    // The bracket group counts as one requirement, so a, b and "[c,d]" make three.
    EXPECT_EQ(consumer.required().size(), 3);
    EXPECT_TRUE(provider.required().isEmpty());
    EXPECT_EQ(provider.provided().size(), 2);
    EXPECT_TRUE(consumer.hasEntries());
    EXPECT_FALSE(CapabilitiesConsumer({"  "}).hasEntries());

    // Neither the order of the expressions nor that of the names inside them affects sameness.
    EXPECT_TRUE(consumer.sameCapabilities(CapabilitiesConsumer({"[c,d]", "b a"})));
    EXPECT_FALSE(consumer.sameCapabilities(CapabilitiesConsumer({"a b"})));
    // The same names on the other side are other capabilities.
    EXPECT_FALSE(provider.sameCapabilities(CapabilitiesConsumer({"a b"})));

    const CapabilitiesConsumer invalid({"ok 1bad", "1bad x-y"});
    // Repeats are kept: "1bad" occurs in both expressions and is listed twice.
    EXPECT_EQ(invalid.invalidNames(), (QStringList{"1bad", "1bad", "x-y"}));
}

TEST(Capabilities, SharedEmptySetsAreOneObjectEach)
{
    // Addresses are compared, not contents, so returning a fresh but equal object would not be
    // enough.
    EXPECT_EQ(&CapabilitiesConsumer::empty(), &CapabilitiesConsumer::empty());
    EXPECT_EQ(&CapabilitiesProvider::empty(), &CapabilitiesProvider::empty());
    EXPECT_FALSE(CapabilitiesConsumer::empty().hasEntries());
    EXPECT_FALSE(CapabilitiesProvider::empty().hasEntries());
    EXPECT_TRUE(CapabilitiesConsumer::empty().matches(CapabilitiesProvider::empty()));
}

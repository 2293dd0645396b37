/*
 * Checks how the profiles of a studio view are read from view.xml, looked up by resource name and
 * kept in order. The reading tests write a small view.xml through ProfilesView, ask the view for
 * its profiles and compare the entries, the messages and the prefix that follows the Profiles
 * element. The remaining tests build ZvStudioProfiles by hand, to check the shared fallback entry
 * and that remembered lookups stay correct when entries are added.
 */
#include "devicedb/views/studioprofiles.h"
#include "devicedb/views/studioview.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <gtest/gtest.h>

#include <memory>

using namespace norda::config_toolkit::devicedb::viewstudio;

namespace {

// A studio view over view.xml holding these Profiles children.
class ProfilesView
{
public:
    // The CodeGenPrefix after the Profiles element is a marker: a test that gets "after" back
    // knows the reader got through the profiles, and one that gets nothing knows it stopped early.
    explicit ProfilesView(const QByteArray &profiles)
    {
        m_tree.writeFile(QStringLiteral("studio/view.xml"),
                         "<View xmlns=\"http://www.varentek.com/xsd/zvstudioview_v1\"><Profiles>" + profiles
                             + "</Profiles><CodeGenPrefix value=\"after\"/></View>");
        m_view = std::make_unique<ZvStudioView>(m_tree.path(QStringLiteral("studio")), nullptr, m_tree.path(), false);
    }
    ZvStudioView &view() { return *m_view; }
    QString viewXmlPath() const { return m_tree.path(QStringLiteral("studio/view.xml")); }

private:
    lvx_test::TempTree m_tree;
    std::unique_ptr<ZvStudioView> m_view;
};

QStringList displayNames(const ZvStudioProfiles &profiles)
{
    QStringList names;
    for (const ZvStudioProfiles::Entry &entry : profiles.entries())
        names.append(entry.first.displayName);
    return names;
}

} // namespace

TEST(StudioProfiles, ProfileForTakesTheFirstMatchingPatternWhateverItsPriority)
{
    // Low and High both match pin3, and High has the larger evalPriority but comes second.
    // Profile2 counts as a profile too, while the Ignored element makes no entry, although its .*
    // would otherwise catch the unmatched names below.
    ProfilesView file("<Profile displayName=\"Low\" resources=\"pin.*\" evalPriority=\"1\" displayPriority=\"x\""
                      " fileName=\"low.xml\" description=\"d\" purpose=\"ROUTING\"/>"
                      "<Profile2 displayName=\"High\" resources=\"pin[0-9]+|clk\" evalPriority=\"99\""
                      " purpose=\"routing\"/>"
                      "<Ignored resources=\".*\"/>"
                      "<Profile displayName=\"Bad\" resources=\"(\" purpose=\"MEMORY\"/>"
                      "<Profile displayName=\"Empty\" purpose=\"ANALOG\"/>");
    const std::optional<ZvStudioProfiles> &profiles = file.view().profiles();
    ASSERT_TRUE(profiles);
    EXPECT_EQ(displayNames(*profiles), (QStringList{"Low", "High", "Bad", "Empty"}));
    EXPECT_EQ(file.view().codeGenPrefix(), QStringLiteral("after"));
    const ZvStudioProfile &low = profiles->entries().at(0).first;
    EXPECT_EQ(low.purpose, ZvProfilePurpose::Routing);
    EXPECT_EQ(low.fileName, QStringLiteral("low.xml"));
    EXPECT_EQ(low.description, QStringLiteral("d"));
    EXPECT_EQ(low.evalPriority, 1);
    EXPECT_EQ(low.displayPriority, 0);
    // Purpose names are compared with case: "routing" is not "ROUTING" and falls back to Default.
    EXPECT_EQ(profiles->entries().at(1).first.purpose, ZvProfilePurpose::Default);
    EXPECT_EQ(profiles->entries().at(2).first.purpose, ZvProfilePurpose::Memory);
    EXPECT_EQ(profiles->entries().at(3).first.purpose, ZvProfilePurpose::Analog);

    struct Case
    {
        const char *resource;
        const char *displayName;
    };
    // Patterns are tried in the order Low, High, Bad, Empty. The name clk fails pin.* and then
    // matches the second alternative of pin[0-9]+|clk, so High answers. The anchors enclose the
    // whole alternation, which is why clk0 fails although it begins with clk.
    const Case cases[] = {
        {"pin3", "Low"},
        {"clk", "High"},
        // Anchored: a longer name does not match.
        {"clk0", "Other"},
        {"xpin3", "Other"},
        // Case-sensitive.
        {"PIN3", "Other"},
        // An absent resources attribute matches only the empty name.
        {"", "Empty"},
        // The invalid pattern never matches.
        {"(", "Other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resource);
        EXPECT_EQ(profiles->profileFor(QString::fromLatin1(c.resource)).first.displayName,
                  QString::fromLatin1(c.displayName));
        // Asked a second time, since a match may now come from the cache and must give the same
        // entry as the first search.
        EXPECT_EQ(profiles->profileFor(QString::fromLatin1(c.resource)).first.displayName,
                  QString::fromLatin1(c.displayName));
    }
}

TEST(StudioProfiles, TheFallbackIsOneSharedOtherEntry)
{
    ZvStudioProfiles first;
    ZvStudioProfiles second;
    // Both lists are empty, so each lookup falls through to the fallback. Addresses are compared,
    // not contents: a copy per list would fail here.
    const ZvStudioProfiles::Entry &other = first.profileFor(QStringLiteral("x"));
    EXPECT_EQ(&other, &second.profileFor(QStringLiteral("y")));
    EXPECT_EQ(&other, &otherStudioProfile());
    EXPECT_EQ(other.first.displayName, QStringLiteral("Other"));
    EXPECT_EQ(other.first.fileName, QStringLiteral("other"));
    EXPECT_EQ(other.first.description, QStringLiteral("Other Hardware Block configuration"));
    EXPECT_EQ(other.first.evalPriority, 1);
    EXPECT_EQ(other.first.displayPriority, 1);
    EXPECT_EQ(other.first.purpose, ZvProfilePurpose::Default);
    EXPECT_FALSE(other.first.includes);
    EXPECT_TRUE(other.first.diagrams.isEmpty());
}

TEST(StudioProfiles, AddingAProfileDropsTheCache)
{
    const auto profile = [](const char *displayName) {
        ZvStudioProfile made;
        made.displayName = QString::fromLatin1(displayName);
        return made;
    };
    ZvStudioProfiles profiles;
    // pin1 is covered by both entries, by Narrow first. The name a is covered by Analog alone, at
    // position 1.
    profiles.append(profile("Narrow"), anchoredPattern(QStringLiteral("pin1")));
    profiles.append(profile("Analog"), anchoredPattern(QStringLiteral("a|pin.*")));
    EXPECT_EQ(profiles.profileFor(QStringLiteral("a")).first.displayName, QStringLiteral("Analog"));
    EXPECT_EQ(profiles.profileFor(QStringLiteral("pin1")).first.displayName, QStringLiteral("Narrow"));

    // Inserted before the entry covering pin1, so it wins there; the cached
    // position of "a" no longer holds.
    profiles.insertBefore(profile("Wide"), anchoredPattern(QStringLiteral("pin.*")), QStringLiteral("pin1"));
    EXPECT_EQ(displayNames(profiles), (QStringList{"Wide", "Narrow", "Analog"}));
    EXPECT_EQ(profiles.profileFor(QStringLiteral("pin1")).first.displayName, QStringLiteral("Wide"));
    // Analog moved from position 1 to 2. A position remembered from before the insertion would now
    // give Narrow.
    EXPECT_EQ(profiles.profileFor(QStringLiteral("a")).first.displayName, QStringLiteral("Analog"));

    // Only the fallback covers clk: the new entry goes last.
    profiles.insertBefore(profile("Clock"), anchoredPattern(QStringLiteral("clk|pin1")), QStringLiteral("clk"));
    // The third argument decides the place, not the new pattern: Clock also matches pin1, yet goes
    // after Analog because the place is sought for clk.
    EXPECT_EQ(displayNames(profiles), (QStringList{"Wide", "Narrow", "Analog", "Clock"}));

    // A miss is not cached: the name is matched again after an append.
    EXPECT_EQ(profiles.profileFor(QStringLiteral("uart")).first.displayName, QStringLiteral("Other"));
    profiles.append(profile("All"), anchoredPattern(QStringLiteral(".*")));
    // An answer of Other remembered from the lookup above would hide the new catch-all entry.
    EXPECT_EQ(profiles.profileFor(QStringLiteral("uart")).first.displayName, QStringLiteral("All"));
}

TEST(StudioProfiles, DiagramTypesAndTheDefaultDiagram)
{
    // Io has a diagramType and overlapping diagram patterns, Catch has a .* diagram instead, and
    // Plain has an empty Diagrams element. Without diagrams Plain needs no default, so the lack of
    // one does not end the reading.
    ProfilesView file("<Profile displayName=\"Io\" resources=\"io.*\" diagramType=\"D\">"
                      "<Diagrams><Diagram resources=\"pin.*\" type=\"P\"/><Diagram resources=\"pin3\" type=\"P3\"/>"
                      "<Other/></Diagrams>"
                      "<Includes><Include value=\"a.xml\" public=\"TRUE\"/><Include value=\"a.xml\" public=\"1\"/>"
                      "<Include value=\"b.xml\"/></Includes>"
                      "</Profile>"
                      "<Profile displayName=\"Catch\" resources=\"c\"><Diagrams><Diagram resources=\"x\" type=\"X1\"/>"
                      "<Diagram resources=\".*\" type=\"X\"/></Diagrams><Includes/><Includes/></Profile>"
                      "<Profile displayName=\"Plain\" resources=\"p\"><Diagrams/></Profile>");
    const std::optional<ZvStudioProfiles> &profiles = file.view().profiles();
    ASSERT_TRUE(profiles);
    ASSERT_EQ(profiles->entries().size(), 3);
    const ZvStudioProfile &io = profiles->entries().at(0).first;
    struct Case
    {
        const char *resource;
        const char *type;
    };
    // Diagrams go the other way round from profiles: the last matching pattern wins. pin3 matches
    // both pin.* and pin3 and gets P3, pin4 matches the first alone and gets P, and clk and the
    // empty name match neither and get the diagramType D.
    const Case ioCases[] = {{"pin3", "P3"}, {"pin4", "P"}, {"clk", "D"}, {"", "D"}};
    for (const Case &c : ioCases) {
        SCOPED_TRACE(c.resource);
        EXPECT_EQ(io.diagramTypeFor(QString::fromLatin1(c.resource)), QString::fromLatin1(c.type));
    }
    EXPECT_EQ(io.defaultDiagramType(), QStringLiteral("D"));
    // Both "TRUE" and "1" mean public, a missing attribute means not public, and the repeated
    // a.xml is kept.
    const QList<ZvProfileInclude> includes{{true, "a.xml"}, {true, "a.xml"}, {false, "b.xml"}};
    EXPECT_EQ(io.includes, includes);

    const ZvStudioProfile &catchAll = profiles->entries().at(1).first;
    // Without a diagramType, the type of the .* diagram serves as the default. For x it also beats
    // the exact X1, because it comes later.
    EXPECT_EQ(catchAll.defaultDiagramType(), QStringLiteral("X"));
    EXPECT_EQ(catchAll.diagramTypeFor(QStringLiteral("x")), QStringLiteral("X"));
    // An Includes element without children gives a present, empty list; Plain below has no such
    // element and its list is absent.
    EXPECT_EQ(catchAll.includes, QList<ZvProfileInclude>());

    const ZvStudioProfile &plain = profiles->entries().at(2).first;
    EXPECT_FALSE(plain.defaultDiagramType());
    EXPECT_FALSE(plain.includes);
    EXPECT_EQ(file.view().codeGenPrefix(), QStringLiteral("after"));
}

TEST(StudioProfiles, DiagramsWithoutADefaultEndTheFileWithTheProfileLast)
{
    struct Case
    {
        const char *name;
        QByteArray profiles;
        QStringList local;
    };
    // In both cases Pins has a diagram for pin.* but nothing for other names. It is still stored
    // as the last entry, while Later and the CodeGenPrefix after it are not read.
    const Case cases[] = {
        {"no diagramType",
         "<Profile displayName=\"First\"/><Profile displayName=\"Pins\"><Diagrams>"
         "<Diagram resources=\"pin.*\" type=\"P\"/></Diagrams></Profile><Profile displayName=\"Later\"/>",
         {}},
        {"empty diagramType",
         "<Profile displayName=\"First\"/><Profile displayName=\"Pins\" diagramType=\"\"><Diagrams>"
         "<Diagram resources=\"pin.*\" type=\"P\"/></Diagrams></Profile><Profile displayName=\"Later\"/>",
         {"empty value for 'diagramType' attribute in profile 'Pins' - attribute ignored"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devicedbtest::DevelopmentLog log;
        lvxtest::MessageRecorder local;
        ProfilesView file(c.profiles);
        const std::optional<ZvStudioProfiles> &profiles = file.view().profiles();
        ASSERT_TRUE(profiles);
        EXPECT_EQ(displayNames(*profiles), (QStringList{"First", "Pins"}));
        EXPECT_FALSE(file.view().codeGenPrefix());
        QStringList warnings;
        for (const lvxtest::RecordedMessage &message : local.messages(QStringLiteral("LOCAL"))) {
            EXPECT_EQ(message.level, QtWarningMsg);
            warnings.append(message.text);
        }
        // An empty diagramType is warned about and then treated as if it were missing, so the same
        // error follows in both cases.
        EXPECT_EQ(warnings, c.local);
        QStringList development;
        for (const lvxtest::RecordedMessage &message : local.messages(QStringLiteral("development")))
            development.append(message.text);
        ASSERT_EQ(development.size(), 1);
        EXPECT_TRUE(development.first().startsWith(file.viewXmlPath() + u'('));
        EXPECT_TRUE(development.first().endsWith(
            QStringLiteral("): Profile for 'Pins' contains diagram(s), without including a default diagram")));
    }
}

TEST(StudioProfiles, AProfilesElementWithoutProfilesLeavesTheMemberAbsent)
{
    // An unknown child does not count as a profile: the optional stays empty instead of holding a
    // list without entries.
    ProfilesView file("<Other/>");
    EXPECT_FALSE(file.view().profiles());
}

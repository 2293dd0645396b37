// The tool database and its records: which tool of an id stays, lookups,
// programs by extension, per-platform values and program copies.
#include "queryapi/tools/tooldb.h"

#include "queryapi/contentlocations.h"
#include "queryapi/tools/documentationentry.h"
#include "queryapi/tools/platformdatamap.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// The kind defaults to the tools directory, so a row can give just an id and a version, as in
// {"a", "1.2"}.
struct ToolSpec
{
    const char *id;
    const char *version;
    ToolOriginKind kind = ToolOriginKind::ToolsDirectory;
};

// An empty name falls back to the id. The directory is only a path under /tools; the tests here
// compare records and read nothing from it.
std::shared_ptr<Tool> makeTool(const ToolSpec &spec, const QString &name = QString())
{
    ToolOrigin origin;
    origin.kind = spec.kind;
    return std::make_shared<Tool>(origin, spec.id, name.isEmpty() ? QString(spec.id) : name, Version(QString(spec.version)),
                                  QDir("/tools/" + QString(spec.id)));
}

// A program of `tool` with an icon unless `icon` is empty.
void addProgram(const std::shared_ptr<Tool> &tool, const QString &shortName, const QStringList &priority,
                const QStringList &extensions, const QString &icon = "i.png")
{
    // The program id is the short name plus "-id", so "s" becomes "s-id". That keeps lookups by id
    // and by short name apart in the checks below.
    Program program(tool, shortName + "-id", shortName, shortName, "all");
    program.shortName = shortName;
    program.icon = icon;
    program.priorityExtensions = priority;
    program.extensions = extensions;
    tool->addProgram(program);
}

// Keeps order and duplicates, so callers can check both the sequence and how often a program is
// listed.
QStringList shortNames(const QList<std::shared_ptr<Program>> &programs)
{
    QStringList names;
    for (const std::shared_ptr<Program> &program : programs)
        names << program->shortName;
    return names;
}

QStringList toolKeys(const ToolDb &db)
{
    QStringList keys;
    for (const std::shared_ptr<Tool> &tool : db.tools())
        keys << tool->id() + "@" + tool->version().toString() + "/" + QString::number(int(tool->origin().kind));
    return keys;
}

constexpr ToolOriginKind dir = ToolOriginKind::ToolsDirectory;
constexpr ToolOriginKind pack = ToolOriginKind::Pack;
constexpr ToolOriginKind early = ToolOriginKind::EarlyAccessPack;

} // namespace

TEST(ToolDb, AddToolKeepsOneToolPerId)
{
    // The tools are added in the listed order, and kept is the whole database afterwards, also in
    // order.
    struct Case
    {
        const char *name;
        QList<ToolSpec> added;
        QStringList kept;
    };
    // Versions compare number by number, so 1.10 beats 1.2, although plain text order would say
    // otherwise. An early-access tool beats a higher version of another kind whichever comes
    // first; between two early-access tools the version decides. On a tie the tool already present
    // stays, and 3.1 ties with 3.1.0. A replacement is not put in the old slot: adding a, b, a
    // 2.0, c leaves b, a, c.
    const Case cases[] = {
        {"1.10 is newer than 1.2", {{"a", "1.2"}, {"a", "1.10"}}, {"a@1.10/0"}},
        {"1.2 after 1.10 is dropped", {{"a", "1.10"}, {"a", "1.2"}}, {"a@1.10/0"}},
        {"early access after a newer one", {{"a", "2.0", dir}, {"a", "1.0", early}}, {"a@1.0/2"}},
        {"early access before a newer one", {{"a", "1.0", early}, {"a", "2.0", dir}}, {"a@1.0/2"}},
        {"early access first, then a newer pack", {{"a", "3.0", early}, {"a", "4.0", pack}}, {"a@3.0/2"}},
        {"two early-access tools: the newer", {{"a", "3.0", early}, {"a", "4.0", early}}, {"a@4.0/2"}},
        {"3.1 and 3.1.0: the first stays", {{"a", "3.1", pack}, {"a", "3.1.0", pack}}, {"a@3.1/1"}},
        {"a replacing tool moves to the end", {{"a", "1.0"}, {"b", "1.0"}, {"a", "2.0"}, {"c", "1.0"}},
         {"b@1.0/0", "a@2.0/0", "c@1.0/0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own database, because a tool left from an earlier row would compete
        // for the same id "a".
        ToolDb db;
        for (const ToolSpec &spec : c.added)
            db.addTool(makeTool(spec));
        EXPECT_EQ(toolKeys(db), c.kept);
    }
}

TEST(ToolDb, Lookups)
{
    ToolDb empty;
    // Starts as true so that the later check proves programsForExtension resets it even when there
    // is nothing to search.
    bool priority = true;
    EXPECT_EQ(empty.toolCount(), 0);
    EXPECT_FALSE(empty.findToolById("a"));
    EXPECT_FALSE(empty.findToolByName("a"));
    EXPECT_FALSE(empty.findProgram(""));
    EXPECT_TRUE(empty.allPrograms().isEmpty());
    EXPECT_TRUE(empty.launchablePrograms().isEmpty());
    EXPECT_TRUE(empty.programsForExtension("c", priority).isEmpty());
    EXPECT_FALSE(priority);
    EXPECT_TRUE(empty.documentation().isEmpty());

    ToolDb db;
    // Both tools carry the name "same" under different ids, so a lookup by name has two candidates
    // and must settle on the one added first.
    const auto first = makeTool({"a", "1"}, "same");
    const auto second = makeTool({"b", "1"}, "same");
    // An empty short name is a legal key: findProgram("") finds this program here, but found
    // nothing in the empty database above.
    addProgram(first, "", {}, {});
    // This "x" has no icon and the next one does. The pair shows that findProgram ignores icons
    // while launchablePrograms requires one.
    addProgram(first, "x", {}, {}, "");
    addProgram(second, "x", {}, {});
    first->setDocumentation({DocumentationEntry("A", "/a", "help")});
    second->setDocumentation({DocumentationEntry("B", "/b", "help"), DocumentationEntry("C", "/c", "help")});
    db.addTool(first);
    db.addTool(second);

    EXPECT_EQ(db.toolCount(), 2);
    EXPECT_EQ(db.findToolByName("same"), first);
    EXPECT_EQ(db.findToolById("b"), second);
    // Ids and short names match by exact case, so "B" and "X" find nothing.
    EXPECT_FALSE(db.findToolById("B"));
    // Both tools have an "x"; the one from the tool added first is returned, even though it has no
    // icon.
    EXPECT_EQ(db.findProgram("x")->tool.lock(), first);
    EXPECT_EQ(db.findProgram(""), first->programs().first());
    EXPECT_FALSE(db.findProgram("X"));
    // Programs are listed tool by tool in the order they were added, and equal short names are not
    // merged.
    EXPECT_EQ(shortNames(db.allPrograms()), (QStringList{"", "x", "x"}));
    // The first tool's "x" drops out for want of an icon, which leaves its unnamed program and the
    // second tool's "x".
    EXPECT_EQ(db.launchablePrograms(), (QList<std::shared_ptr<Program>>{first->programs()[0], second->programs()[0]}));
    EXPECT_EQ(db.documentation().size(), 3);
    // Entries are joined in tool order: A from the first tool, then B and C from the second.
    EXPECT_EQ(db.documentation().last().title(), "C");
}

TEST(ToolDb, ProgramsForExtension)
{
    ToolDb db;
    const auto first = makeTool({"a", "1"});
    const auto second = makeTool({"b", "1"});
    // The three programs cover an ordinary extension only, a priority extension without an icon,
    // and both kinds with an icon.
    addProgram(first, "plain", {}, {"norda"});
    addProgram(first, "iconless", {"norda"}, {"norda"}, "");
    addProgram(second, "both", {"norda"}, {"norda", "c"});
    db.addTool(first);
    db.addTool(second);

    struct Case
    {
        const char *extension;
        QStringList programs;
        bool priority;
    };
    // Priority matches come first, then ordinary ones, and a program in both groups is listed
    // twice. For "norda" that gives "both" by priority, then "plain" and "both" by extension;
    // "iconless" is left out of each group. One leading dot is dropped, so "..norda" still has a
    // dot left and matches nothing. Case counts. "c" is only an ordinary extension, so the flag is
    // false.
    const Case cases[] = {
        {"norda", {"both", "plain", "both"}, true},
        {".norda", {"both", "plain", "both"}, true},
        {"..norda", {}, false},
        {"NORDA", {}, false},
        {"c", {"both"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        // Starts as the opposite of the expected value, so a call that leaves the flag untouched
        // fails the row.
        bool priority = !c.priority;
        EXPECT_EQ(shortNames(db.programsForExtension(c.extension, priority)), c.programs);
        EXPECT_EQ(priority, c.priority);
    }
}

TEST(ToolRecords, PlatformDataMapCommonValueWins)
{
    PlatformDataMap<QString> map;
    map.set("both", "common");
    // A value set without a platform is common to all of them. Here the same key also gets a linux
    // value, to see which of the two is returned.
    map.set("both", "mine", "linux");
    map.set("own", "linux only", "linux");
    map.set("shared", "everywhere");
    // The common value hides the platform's own one, so a platform value only shows for keys
    // without a common value, such as "own".
    EXPECT_EQ(map.value("both", "linux"), "common");
    EXPECT_EQ(map.value("own", "linux"), "linux only");
    EXPECT_EQ(map.value("own", "windows"), "");
    // The platform's own keys come before the common ones. "both" is in each group and so appears
    // twice; callers must not take the list as unique.
    EXPECT_EQ(map.keys("linux"), (QStringList{"both", "own", "both", "shared"}));
    EXPECT_EQ(map.keys("windows"), (QStringList{"both", "shared"}));
    EXPECT_TRUE(map.contains("own", "linux"));
    EXPECT_FALSE(map.contains("own", "windows"));

    PlatformDataMap<QJsonValue> props;
    // A missing key yields a default-constructed value, which for QJsonValue is null.
    EXPECT_TRUE(props.value("missing", "linux").isNull());
}

TEST(ToolRecords, ProgramLookupsAndCopies)
{
    const auto tool = makeTool({"a", "1"});
    addProgram(tool, "s", {}, {});
    // Same short name and id as the program before it, but no icon. Lookups must return the first,
    // and only one of the two is launchable.
    addProgram(tool, "s", {}, {}, "");
    EXPECT_EQ(tool->findProgram("s"), tool->programs().first());
    EXPECT_FALSE(tool->findProgram("S"));
    EXPECT_TRUE(tool->hasProgram("s"));
    EXPECT_TRUE(tool->hasProgramId("s-id"));
    EXPECT_FALSE(tool->hasProgramId("S-id"));
    EXPECT_EQ(tool->launchablePrograms().size(), 1);

    const std::shared_ptr<Program> original = tool->programs().first();
    original->extensions = {"c"};
    const Program copy(*original);
    EXPECT_EQ(copy.tool.lock(), tool);
    EXPECT_EQ(copy.extensions, QStringList{"c"});
    // No shared_ptr owns the stack copy, and copying does not carry over the original's ownership
    // link. Calling shared_from_this on such a copy would throw, while the original still works.
    EXPECT_TRUE(copy.weak_from_this().expired());
    EXPECT_EQ(original->shared_from_this(), original);
}

TEST(ToolRecords, ToolHelpLocation)
{
    auto db = std::make_shared<ToolDb>();
    const auto tool = makeTool({"stockroom-cli", "1"});
    // Only the third entry is expected. The first has type "guide", the second is help under
    // another tool's folder, and the fourth is also help but comes later.
    tool->setDocumentation({DocumentationEntry("Guide", "/docs/stockroom-cli/guide.html", "guide"),
                            DocumentationEntry("Other", "/docs/other/help.html", "help"),
                            DocumentationEntry("Help", "/docs/stockroom-cli/help.html", "help"),
                            DocumentationEntry("Later", "/docs/stockroom-cli/later.html", "help")});
    db->addTool(tool);
    EXPECT_EQ(toolHelpLocation("stockroom-cli", db), "/docs/stockroom-cli/help.html");
    EXPECT_EQ(toolHelpLocation("Stockroom-cli", db), "");
    // A null database gives an empty location, as an unknown id does.
    EXPECT_EQ(toolHelpLocation("stockroom-cli", nullptr), "");
}

TEST(DocumentationEntry, ReadsAgainstItsBase)
{
    struct Case
    {
        const char *name;
        QJsonObject object;
        bool valid;
        QString location;
        QStringList components;
    };
    // The number in the array does not make an entry invalid; the path only has to be an array.
    const QJsonArray path{"a", 1};
    // Locations resolve against the base as file paths: "d/x.html" becomes "/base/d/x.html", a
    // leading slash keeps the path as it is, and a web address has no leading slash, so it is
    // joined to the base too. An invalid entry may still have a location: an empty title leaves
    // "/base/x", while a path that is no array leaves it empty. Components that are not an array
    // count as none, and a non-string item such as 3 becomes an empty string.
    const Case cases[] = {
        {"relative", {{"type", "help"}, {"title", "T"}, {"location", "d/x.html"}, {"path", path}}, true, "/base/d/x.html",
         {}},
        {"absolute", {{"type", "help"}, {"title", "T"}, {"location", "/abs.html"}, {"path", path}}, true, "/abs.html", {}},
        {"empty location is the base", {{"type", "help"}, {"title", "T"}, {"location", ""}, {"path", path}}, true,
         "/base", {}},
        {"a web address is a path",
         {{"type", "help"}, {"title", "T"}, {"location", "https://x.org/d"}, {"path", path}}, true,
         "/base/https://x.org/d", {}},
        {"path no array", {{"type", "help"}, {"title", "T"}, {"location", "x"}, {"path", "p"}}, false, "", {}},
        {"empty title", {{"type", "help"}, {"title", ""}, {"location", "x"}, {"path", path}}, false, "/base/x", {}},
        {"components as a string: none",
         {{"type", "help"}, {"title", "T"}, {"location", "x"}, {"path", path}, {"filters", QJsonObject{{"components", "c"}}}},
         true, "/base/x", {}},
        {"components",
         {{"type", "help"}, {"title", "T"}, {"location", "x"}, {"path", path},
          {"filters", QJsonObject{{"components", QJsonArray{"USB", 3}}}}},
         true, "/base/x", {"USB", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentationEntry entry(c.object, QDir("/base"));
        EXPECT_EQ(entry.isValid(), c.valid);
        EXPECT_EQ(entry.location(), c.location);
        EXPECT_EQ(entry.components(), c.components);
    }
}

TEST(DocumentationEntry, MatchesComponentsAndWritesJson)
{
    const DocumentationEntry plain(QJsonObject{{"type", "help"}, {"title", "T"}, {"location", "x"}, {"path", QJsonArray{"a", 1}}},
                                   QDir("/b"));
    // An entry without component filters matches even an empty list of components.
    EXPECT_TRUE(plain.matchesComponents({}));
    EXPECT_EQ(plain.path(), (QStringList{"a", ""}));
    // The flag adds one key to the object, from five to six, even though this entry was read
    // without filters.
    EXPECT_EQ(plain.toJson("prj", false).size(), 5);
    EXPECT_EQ(plain.toJson("prj", true).size(), 6);
    EXPECT_EQ(plain.toJson("prj", false).value("project").toString(), "prj");

    const DocumentationEntry filtered(QJsonObject{{"type", "help"},
                                                  {"title", "T"},
                                                  {"location", "x"},
                                                  {"path", QJsonArray()},
                                                  {"filters", QJsonObject{{"components", QJsonArray{"USB"}}}}},
                                      QDir("/b"));
    // One common component is enough, and case is ignored: "usb" meets the filter "USB". Writing
    // the entry back keeps the original spelling.
    EXPECT_TRUE(filtered.matchesComponents({"eth", "usb"}));
    EXPECT_FALSE(filtered.matchesComponents({"eth"}));
    EXPECT_EQ(filtered.toJson("p", true).value("filters").toObject().value("components").toArray(), QJsonArray{"USB"});
}

/*
 * These tests give the overrider library paths from command-line arguments, an environment
 * variable or a design file's hints, and compare the device database folder, library folders,
 * errors and state it ends with. The fixture writes one folder per kind of marker file into a
 * temporary home. Expected texts carry placeholders that are expanded only when a test runs, since
 * the home's path is not known before. The table test takes a fresh overrider for each row because
 * arguments can be processed only once, while designs can be processed repeatedly on the same
 * object.
 */
#include "queryapi/environment/devicepathsoverrider.h"

#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/toolkit/outsidefiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QScopeGuard>

#include <optional>
#include <stdexcept>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Cut off after the colon, so parsing has to fail. The fixture writes these bytes to a file and
// expand() parses the same bytes, which keeps the expected parser text right whatever wording Qt
// uses.
const QByteArray brokenJson = "{\"devicedb\": ";
// A QString, so that the table can join it to a literal with +. The leading space follows the
// closing quote of the path in the message.
const QString listSeparatorRefusal = " holds a ';' or a line break, which separate the library paths handed to the "
                                     "configuration server: rename its folder or give another path.";

// Library folders with their marker files, in one temporary home.
class DevicePathsOverriderTest : public ::testing::Test
{
protected:
    // Runs before each test on a new fixture, so files one test adds are not there for the next.
    // The rows of a table test, however, share one home.
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with paths below
        // a home that was not created.
        ASSERT_TRUE(home.isValid());
        writeFile("dsl/devicesupport.xml", "<library/>");
        // The library mark has two accepted forms: an object with a bool "enabled", as here, or a
        // plain bool, as in libtrue.
        writeFile("lib/props.json", R"({"configurator_support": {"enabled": true}})");
        writeFile("libtrue/props.json", R"({"configurator_support": true})");
        writeFile("libfalse/props.json", R"({"configurator_support": {"enabled": false}})");
        writeFile("db/props.json", R"({"devicedb": true})");
        writeFile("db2/props.json", R"({"devicedb": true, "other": 1})");
        // A true devicedb next to a configurator_support of false: the table expects neither a
        // database nor a library folder from it.
        writeFile("both/props.json", R"({"devicedb": true, "configurator_support": false})");
        writeFile("plain/props.json", R"({"name": "x"})");
        writeFile("baddb/props.json", R"({"devicedb": "yes"})");
        // The number 1 is not a JSON bool, so this has to be reported as a wrong type and not read
        // as true.
        writeFile("badlib/props.json", R"({"configurator_support": {"enabled": 1}})");
        writeFile("broken/props.json", brokenJson);
        // A folder with the marker file's name: the path exists and the name matches, so only a
        // check for a regular file can refuse it.
        QDir().mkpath(home.filePath("folder/props.json"));
    }

    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function,
    // and the calling test goes on.
    void writeFile(const QString &relative, const QByteArray &content) const
    {
        const QString path = home.filePath(relative);
        // Opening a file for writing does not create its parent folders, so they are made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // "%D" stands for the home, "%P" for the parser's text on the broken
    // file.
    QString expand(QString text) const
    {
        // Only the error is wanted; the parsed document is dropped.
        QJsonParseError parseError;
        QJsonDocument::fromJson(brokenJson, &parseError);
        // QString::replace changes the string in place, which is why text is taken by value: the
        // table's constant rows stay as they are.
        return text.replace("%D", home.path()).replace("%P", parseError.errorString());
    }

    QStringList expand(const QStringList &texts) const
    {
        QStringList result;
        for (const QString &text : texts)
            result.append(expand(text));
        return result;
    }

    lvxtest::TemporaryHome home;
};

} // namespace

TEST_F(DevicePathsOverriderTest, ClassifiesTheLibraryOption)
{
    struct Case
    {
        const char *name;
        QStringList args;
        // No value means the variable is unset before the run, which differs from an empty value:
        // the table has a row for each.
        std::optional<QString> variable; // LVX_DEVICE_LIBRARY_PATHS before
        bool result;
        // Tells whether an option or a non-empty variable was present, not whether it was usable:
        // it stays true in the rows that fail.
        bool overridden;
        QString deviceDbDir;
        QStringList libraryDirs;
        QStringList errors;
        // No value means the variable must be left as it was before the run, be that unset or
        // holding its old text.
        std::optional<QString> variableAfter;
    };
    // The folders follow from the kind of marker: devicesupport.xml gives both the database and a
    // library folder, a devicedb props.json only the database. With db, dsl and db2 given, the
    // database stays db, dsl is still listed as a library, and the one error names all three in
    // the order given. Empty entries are dropped: "dsl,,lib" in the variable comes back as
    // "dsl,lib". Files that are missing or malformed add an error but leave the result true.
    const Case cases[] = {
        {"device support file and library",
         {"prog", "--library", "%D/dsl/devicesupport.xml,%D/lib/props.json"},
         std::nullopt, true, true, "%D/dsl", {"%D/dsl", "%D/lib"}, {},
         "%D/dsl/devicesupport.xml,%D/lib/props.json"},
        {"short option, a bool library and a device database",
         {"prog", "-l", "%D/db/props.json,%D/libtrue/props.json"},
         std::nullopt, true, true, "%D/db", {"%D/libtrue"}, {},
         "%D/db/props.json,%D/libtrue/props.json"},
        {"props.json that marks nothing",
         {"prog", "-l", "%D/both/props.json,%D/plain/props.json,%D/libfalse/props.json"},
         std::nullopt, true, true, "", {}, {},
         "%D/both/props.json,%D/plain/props.json,%D/libfalse/props.json"},
        {"wrong types, broken JSON, a folder for a file: listed, not fatal",
         {"prog", "-l", "%D/baddb/props.json,%D/badlib/props.json,%D/broken/props.json,%D/folder/props.json"},
         std::nullopt, true, true, "", {},
         {"ERROR:%D/baddb/props.json: devicedb must be bool",
          "ERROR:%D/badlib/props.json: configurator_support.enabled must be bool",
          "ERROR:Failed to parse %D/broken/props.json: %P",
          "ERROR:Failed to read %D/folder/props.json: not a regular file"},
         "%D/baddb/props.json,%D/badlib/props.json,%D/broken/props.json,%D/folder/props.json"},
        {"missing file and a library folder instead of its file",
         {"prog", "--library", "%D/gone/props.json,%D/lib"},
         std::nullopt, true, true, "", {},
         {"ERROR:%D/gone/props.json: Asset not found",
          "WARNING:Invalid asset: File used '%D/lib' is not 'devicesupport.xml' or 'props.json'"},
         "%D/gone/props.json,%D/lib"},
        {"a mistyped file name in a folder that exists is named as written",
         {"prog", "-l", "%D/dsl/devicesuport.xml"},
         std::nullopt, true, true, "", {},
         {"ERROR:%D/dsl/devicesuport.xml: Asset not found"},
         "%D/dsl/devicesuport.xml"},
        // A path the lock's and the hints' lists would split is refused whole,
        // as written, before anything is classified or published.
        {"a library path holding ';'",
         {"prog", "-l", "%D/dsl/devicesupport.xml,%D/a;b/devicesupport.xml"},
         std::nullopt, false, true, "", {},
         {"ERROR:The library path '%D/a;b/devicesupport.xml'" + listSeparatorRefusal},
         std::nullopt},
        {"library paths holding line breaks, from the variable",
         {"prog"},
         QString("%D/c\nd/devicesupport.xml,%D/e\rf/props.json"), false, true, "", {},
         {"ERROR:The library path '%D/c\\nd/devicesupport.xml'" + listSeparatorRefusal,
          "ERROR:The library path '%D/e\\rf/props.json'" + listSeparatorRefusal},
         std::nullopt},
        {"two device databases: the first stays, the variable is not written",
         {"prog", "-l", "%D/db/props.json,%D/dsl/devicesupport.xml,%D/db2/props.json"},
         std::nullopt, false, true, "%D/db", {"%D/dsl"},
         {"ERROR:More than one device-db library:\n%D/db\n%D/dsl\n%D/db2"},
         std::nullopt},
        {"option given twice fails before the second value",
         {"prog", "--library", "%D/lib/props.json", "-l", "%D/db/props.json"},
         std::nullopt, false, true, "", {},
         {"ERROR:Invalid argument: --library/-l specified more than once"},
         std::nullopt},
        {"every form of the option that the command-line parser takes",
         {"prog", "--library=%D/dsl/devicesupport.xml"},
         std::nullopt, true, true, "%D/dsl", {"%D/dsl"}, {}, "%D/dsl/devicesupport.xml"},
        {"short option with its value attached",
         {"prog", "-l%D/db/props.json,%D/lib/props.json"},
         std::nullopt, true, true, "%D/db", {"%D/lib"}, {}, "%D/db/props.json,%D/lib/props.json"},
        {"short option, '=' and its value",
         {"prog", "-l=%D/lib/props.json"},
         std::nullopt, true, true, "", {"%D/lib"}, {}, "%D/lib/props.json"},
        {"the short name after two dashes",
         {"prog", "--l", "%D/lib/props.json"},
         std::nullopt, true, true, "", {"%D/lib"}, {}, "%D/lib/props.json"},
        {"attached forms count towards the limit of one",
         {"prog", "--library=%D/lib/props.json", "-l%D/db/props.json"},
         std::nullopt, false, true, "", {},
         {"ERROR:Invalid argument: --library/-l specified more than once"},
         std::nullopt},
        {"an empty attached value overrides with nothing",
         {"prog", "--library="},
         QString("%D/dsl/devicesupport.xml"), true, true, "", {}, {},
         "%D/dsl/devicesupport.xml"},
        {"after a lone -- the option is a positional argument",
         {"prog", "--", "-l", "%D/lib/props.json"},
         std::nullopt, true, false, "", {}, {},
         std::nullopt},
        {"option without a value",
         {"prog", "-l"},
         std::nullopt, false, true, "", {},
         {"ERROR:Expected argument after -l"},
         std::nullopt},
        {"a lone comma overrides with nothing",
         {"prog", "--library", ","},
         QString("%D/dsl/devicesupport.xml"), true, true, "", {}, {},
         "%D/dsl/devicesupport.xml"},
        {"the variable stands in for the option",
         {"prog"},
         QString("%D/dsl/devicesupport.xml,,%D/lib/props.json"), true, true, "%D/dsl", {"%D/dsl", "%D/lib"}, {},
         "%D/dsl/devicesupport.xml,%D/lib/props.json"},
        {"an empty variable overrides nothing",
         {"prog"},
         QString(""), true, false, "", {}, {},
         QString("")},
        {"no option, no variable",
         {"prog", "--other", "-x"},
         std::nullopt, true, false, "", {}, {},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        if (c.variable)
            environment.set("LVX_DEVICE_LIBRARY_PATHS", expand(*c.variable));
        else
            environment.unset("LVX_DEVICE_LIBRARY_PATHS");

        // New for each row, since a second processArgs on the same object throws.
        DevicePathsOverrider overrider;
        QueryAPIErrorList errors;
        EXPECT_EQ(overrider.processArgs(expand(c.args), errors), c.result);
        // The state has to agree with the returned value, so it is derived from the row's result
        // and needs no column of its own.
        EXPECT_EQ(overrider.state(), c.result ? DevicePathsOverrider::Processed
                                              : DevicePathsOverrider::ProcessedWithError);
        EXPECT_EQ(overrider.isOverridden(), c.overridden);
        EXPECT_EQ(overrider.deviceDbDir(), expand(c.deviceDbDir));
        EXPECT_EQ(overrider.libraryDirs(), expand(c.libraryDirs));
        // Compares the whole list in order, so an extra, missing or reordered message fails the
        // row too.
        EXPECT_EQ(lvxtest::errorLines(errors), expand(c.errors));
        // Three outcomes: rewritten to the given text, kept at the old text, or still unset. The
        // last asks whether the variable is set, because reading an unset one gives a null string
        // that compares equal to an empty one.
        if (c.variableAfter)
            EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), expand(*c.variableAfter));
        else if (c.variable)
            EXPECT_EQ(qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS"), expand(*c.variable));
        else
            EXPECT_FALSE(qEnvironmentVariableIsSet("LVX_DEVICE_LIBRARY_PATHS"));
    }
}

TEST_F(DevicePathsOverriderTest, ProcessesArgumentsOnce)
{
    lvxtest::ScopedEnvironment environment;
    environment.unset("LVX_DEVICE_LIBRARY_PATHS");
    DevicePathsOverrider overrider;
    QueryAPIErrorList errors;
    // This call finds no option and no variable and still uses up the single allowed call: the
    // limit counts calls, not overrides.
    ASSERT_TRUE(overrider.processArgs({"prog"}, errors));
    try {
        overrider.processArgs({"prog"}, errors);
        FAIL() << "a second call must throw";
    } catch (const std::logic_error &error) {
        EXPECT_STREQ(error.what(), "DevicePathsOverrider: processArgs cannot be invoked more than once");
    }
}

TEST_F(DevicePathsOverriderTest, DesignHints)
{
    lvxtest::ScopedEnvironment environment;
    // The variable stands in for the library option, so a value inherited from the shell running
    // the tests could decide the outcome.
    environment.unset("LVX_DEVICE_LIBRARY_PATHS");
    // Hints are separated by ';', unlike the commas of the option, and are relative to the
    // design's folder: from app, "../dsl/devicesupport.xml" becomes dsl/devicesupport.xml in the
    // home. The doubled ';' holds an empty hint, which is dropped.
    writeFile("app/design.norda",
              R"(<design device_library_hint_path="../dsl/devicesupport.xml;;../nowhere/props.json"/>)");
    writeFile("app/other.norda", R"(<design device_library_hint_path="../db/props.json;../db2/props.json"/>)");
    const QString design = home.filePath("app/design.norda");

    // Reading the hints only resolves them: the path below nowhere is returned although no such
    // file exists. The missing file is reported later, by processDesign.
    EXPECT_EQ(DevicePathsOverrider::readDesignLibraryHints(design),
              expand(QStringList{"%D/dsl/devicesupport.xml", "%D/nowhere/props.json"}));
    // A design that is missing gives an empty list; this static function has no error list to
    // report to.
    EXPECT_TRUE(DevicePathsOverrider::readDesignLibraryHints(home.filePath("app/missing.norda")).isEmpty());

    DevicePathsOverrider overrider;
    QueryAPIErrorList errors;
    // True in spite of the missing second hint, which is listed as an error but is not fatal, just
    // as with the option.
    EXPECT_TRUE(overrider.processDesign(design, errors));
    EXPECT_TRUE(overrider.designHintsFound());
    EXPECT_TRUE(overrider.isOverridden());
    EXPECT_EQ(overrider.deviceDbDir(), expand("%D/dsl"));
    EXPECT_EQ(overrider.lastDesignPath(), design);
    EXPECT_EQ(lvxtest::errorLines(errors), expand(QStringList{"ERROR:%D/nowhere/props.json: Asset not found"}));

    // The design read last is not read again.
    errors.clear();
    // Reading the design again would add the "Asset not found" error for its second hint once
    // more, so an empty list shows that it was skipped.
    EXPECT_TRUE(overrider.processDesign(design, errors));
    EXPECT_TRUE(errors.isEmpty());

    // "-d" names the design; two device databases fail.
    EXPECT_FALSE(overrider.processDesignArgs({"prog", "-d", home.filePath("app/other.norda")}, errors));
    EXPECT_EQ(overrider.state(), DevicePathsOverrider::ProcessedWithError);
    EXPECT_FALSE(overrider.processDesignArgs({"prog", "--design"}, errors));
    // The errors of the call before are still in the list, so only the newest is compared.
    EXPECT_EQ(lvxtest::errorLines(errors).last(), "ERROR:Expected design file argument after --design");
}

// Qt reads a path starting with ':' as one of the program's resources: a
// hint or a library named so is still a file, below the design's folder or
// the current one.
TEST_F(DevicePathsOverriderTest, NamesStartingWithAColonAreFiles)
{
    lvxtest::ScopedEnvironment environment;
    environment.unset("LVX_DEVICE_LIBRARY_PATHS");
    writeFile("./:dsl/devicesupport.xml", "<library/>"); // QDir::filePath too reads ":dsl" as a resource
    writeFile("app/design.norda", R"(<design device_library_hint_path=":dsl/devicesupport.xml"/>)");
    // The same relative name exists below the home and below app. A path resolved against the
    // wrong folder would therefore still find a file, and only the comparison of full paths tells
    // them apart.
    writeFile("app/:dsl/devicesupport.xml", "<library/>");
    EXPECT_EQ(DevicePathsOverrider::readDesignLibraryHints(home.filePath("app/design.norda")),
              QStringList{expand("%D/app/:dsl/devicesupport.xml")});

    const QString kept = QDir::currentPath();
    // Puts the current folder back even when the ASSERT below leaves the test early, and before
    // the fixture's home is destroyed. The folder is process-wide, so later tests would otherwise
    // run in this one.
    const auto restore = qScopeGuard([&kept] { QDir::setCurrent(kept); });
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    DevicePathsOverrider overrider;
    QueryAPIErrorList errors;
    // The relative library path is resolved against the current folder, here the home, and not
    // against app as the hint was.
    EXPECT_TRUE(overrider.processArgs({"prog", "-l", ":dsl/devicesupport.xml"}, errors));
    EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();
    EXPECT_EQ(overrider.deviceDbDir(), expand("%D/:dsl"));
}

// A design from outside is read only from a regular file and checked as
// its hints are taken: a refused one gives none, and the design next to it
// still does.
TEST_F(DevicePathsOverriderTest, RefusedDesignsGiveNoLibraryHints)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        const char *name;
        OutsideFile kind;
        bool hinted = false;
    } cases[] = {
        // The pipe last: a reader that opened it as a file would block there.
        {"a link to a device", OutsideFile::LinkToDevZero},
        {"declared entities", OutsideFile::DeclaredEntity},
        // Only the root's start tag is read, but the door has seen the
        // nesting past it: no document of ours holds it.
        {"deep nesting", OutsideFile::DeepNesting},
        {"declared attributes", OutsideFile::DeclaredAttributes},
        {"many attributes", OutsideFile::ManyAttributes},
        {"a named pipe", OutsideFile::NamedPipe},
    };
    // Taken, either document would give this hint.
    const QByteArray design = R"(<design device_library_hint_path="../db/props.json"></design>)";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each file is placed in app, from where the hint "../db/props.json" would lead to the
        // existing db folder. An empty result thus comes from refusing the design, not from a hint
        // that leads nowhere.
        const QString path =
            lvxtest::placeOutsideFile(home.filePath(QStringLiteral("app/%1.norda").arg(c.name)), c.kind, design);
        EXPECT_EQ(DevicePathsOverrider::readDesignLibraryHints(path),
                  c.hinted ? QStringList{expand("%D/db/props.json")} : QStringList());
    }
    writeFile("app/next.norda", design);
    EXPECT_EQ(DevicePathsOverrider::readDesignLibraryHints(home.filePath("app/next.norda")),
              QStringList{expand("%D/db/props.json")});
}

TEST_F(DevicePathsOverriderTest, LibraryOptionWinsOverDesignHints)
{
    lvxtest::ScopedEnvironment environment;
    environment.unset("LVX_DEVICE_LIBRARY_PATHS");
    writeFile("app/design.norda", R"(<design device_library_hint_path="../db/props.json"/>)");
    DevicePathsOverrider overrider;
    QueryAPIErrorList errors;
    // The option has to be processed before the design, as processDesign then finds the paths
    // already overridden.
    ASSERT_TRUE(overrider.processArgs({"prog", "-l", home.filePath("lib/props.json")}, errors));
    // Passing over the hints is a success, not an error: it returns true and adds no message.
    EXPECT_TRUE(overrider.processDesign(home.filePath("app/design.norda"), errors));
    EXPECT_FALSE(overrider.designHintsFound());
    // The two sources are chosen to differ: lib gives only a library folder, while the hint would
    // give db as the database. An empty database folder therefore shows that the hint was not
    // used, not even to fill what the option left open.
    EXPECT_EQ(overrider.deviceDbDir(), QString());
    EXPECT_TRUE(errors.isEmpty());
}

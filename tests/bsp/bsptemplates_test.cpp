// Templates of the board support model: choice of template and version,
// cached evaluation, board creation, questions and their files.
#include "bsp/bspdatamodel.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/version.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/toolsfolder.h"
#include "tests/bsp/bsptemplatefixture.h"
#include "tests/bsp/bsptestservices.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

using namespace norda::config_toolkit;
using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::TemplateFixture;
using lvxtest::writeTextFile;

namespace {

// An unreadable file gives the marker text and not an empty array, so a file that was not written
// shows up plainly in a comparison.
QByteArray bytesIn(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lists files as paths relative to the folder, such as deps/lib.lvxx. Hidden files are included so
// that a leftover would be noticed, and the result is sorted because QDirIterator promises no
// order.
QStringList filesBelow(const QDir &dir)
{
    QStringList entries;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << dir.relativeFilePath(it.next());
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

// Creates a board from template version 2.9, checks the files on disk, and then loads the board
// with a second model to see that the template's identity was stored with it.
TEST(BspTemplates, CreatesABoardFromATemplate)
{
    TemplateFixture fixture;
    lvxtest::BspTestServices services;
    services.publish();
    const QDir parent(fixture.root.filePath("app"));
    ASSERT_TRUE(QDir().mkpath(parent.path()));
    // No dependency files: the board is made without the manifest database.
    QFile::remove(fixture.templatesDir("2.9") + "/deps/lib.lvxx");
    // Takes the dependency entry out of the CM4 branch of version 2.9. The text must match the
    // fixture's JSON to the blank: if it does not, nothing is replaced, and creation asks for a
    // manifest database that is not there.
    writeTextFile(fixture.templatesDir("2.9") + "/props.json",
                  bytesIn(fixture.templatesDir("2.9") + "/props.json").replace("\"deps\": \"d\",", ""));

    ASSERT_TRUE(fixture.model.createBsp("board", parent, "MCU-4", "5.50", "kit", "2.9"))
        << errorLines(fixture.errors).join("\n").toStdString();
    const QDir bsp(parent.filePath("TARGET_board"));
    // Just the two files of init.txt and props.json. The radio and clock files belong to
    // questions, which creation does not answer.
    EXPECT_EQ(filesBelow(bsp), (QStringList{"bsp.mk", "main.c", "props.json"}));
    EXPECT_EQ(bytesIn(bsp.filePath("main.c")), "/* for MCU-4 */\n");
    const QJsonObject props = QJsonDocument::fromJson(bytesIn(bsp.filePath("props.json"))).object();
    const QJsonObject section = props.value("opt").toObject().value("props").toObject();
    // The tools version passed to createBsp is stored in the board as its minimum.
    EXPECT_EQ(section.value("min_tools").toString(), "5.50");

    QueryAPIErrorList loadErrors;
    // A fresh model with its own error list, so the checks below rest on what was written to disk
    // and not on what the creating model remembers.
    BSPDataModel loaded(&loadErrors);
    ASSERT_TRUE(loaded.loadBsp(bsp, {}, {})) << errorLines(loadErrors).join("\n").toStdString();
    EXPECT_EQ(loaded.mpnList(), QStringList{"MCU-4"});
    // This model has no migration data, so the template id can only come from the board's
    // props.json.
    EXPECT_EQ(loaded.templateIdForDevice("MCU-4"), "kit");
    // The version stays empty until a location for the template is registered, even though the
    // board names one.
    EXPECT_EQ(loaded.templateVersionForDevice("MCU-4", "kit"), "");
    loaded.addTemplateLocation("kit", "2.9", fixture.templatesDir("2.9"));
    loaded.addTemplateLocation("kit", "2.10", fixture.templatesDir("2.10"));
    // The board's own version wins over the newest.
    EXPECT_EQ(loaded.templateVersionForDevice("MCU-4", "kit"), "2.9");
}

// Each row makes createBsp fail for a different reason, then checks the exact errors, the folder
// on disk and that the model is not left loaded. A device or template problem adds a second,
// general line after the specific one.
TEST(BspTemplates, FailedCreationLeavesNothingBehind)
{
    struct Case
    {
        const char *name;
        QString bspName;
        QString parent; // relative to the fixture root
        QString mpn;
        QString version;
        QStringList errors; // %1 the parent's absolute path
        bool folderKept;    // the board folder exists afterwards (it did before)
    };
    const Case cases[] = {
        {"name with the prefix", "TARGET_x", "app", "MCU-4", "2.9", {"ERROR:BSP name TARGET_x begins with TARGET_."},
         false},
        {"missing parent", "x", "none", "MCU-4", "2.9", {"ERROR:Directory %1 does not exist."}, false},
        {"existing folder", "taken", "app", "MCU-4", "2.9", {"ERROR:Cannot create taken in %1."}, true},
        {"unknown device", "x", "app", "MCU-7", "2.9",
         {"ERROR:Device MCU-7 not found.", "ERROR:This MPN cannot be used to create a BSP."}, false},
        {"template version not loaded", "x", "app", "MCU-4", "3.0",
         {"ERROR:Template kit not loaded.", "ERROR:This MPN cannot be used to create a BSP."}, false},
        {"no init files", "x", "app", "MCU-0", "2.9", {"ERROR:MCU-0 is not currently supported in chip flow."},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemplateFixture fixture;
        // One call creates both the parent "app" and the occupied board folder. The parent "none"
        // is not created, which is what its row needs.
        ASSERT_TRUE(QDir().mkpath(fixture.root.filePath("app/TARGET_taken")));
        const QDir parent(fixture.root.filePath(c.parent));
        EXPECT_FALSE(fixture.model.createBsp(c.bspName, parent, c.mpn, "5.50", "kit", c.version));
        QStringList expected;
        for (const QString &line : c.errors)
            expected << (line.contains("%1") ? line.arg(parent.absolutePath()) : line);
        EXPECT_EQ(errorLines(fixture.errors), expected);
        // Built from the name as it was given, so for the first row the path is
        // app/TARGET_TARGET_x.
        const QString folder = fixture.root.filePath(c.parent + "/TARGET_" + c.bspName);
        EXPECT_EQ(QFileInfo::exists(folder), c.folderKept);
        EXPECT_FALSE(fixture.model.isLoaded());
    }
}

// Fails twice for different reasons, then creates a board of the same name in the same parent. The
// last call can succeed only if the earlier ones removed their folder, because an existing one is
// refused.
TEST(BspTemplates, ARetryAfterAFailedCreationSucceeds)
{
    TemplateFixture fixture;
    // Version 2.10 loses its dependency entry and can be used without a manifest database; version
    // 2.9 keeps it for the second failure.
    writeTextFile(fixture.templatesDir("2.10") + "/props.json",
                  bytesIn(fixture.templatesDir("2.10") + "/props.json").replace("\"deps\": \"d\",", ""));
    lvxtest::BspTestServices services;
    services.publish();
    const QDir parent(fixture.root.filePath("app"));
    ASSERT_TRUE(QDir().mkpath(parent.path()));
    EXPECT_FALSE(fixture.model.createBsp("board", parent, "MCU-0", "5.50", "kit", "2.9"));
    EXPECT_FALSE(QFileInfo::exists(parent.filePath("TARGET_board")));
    fixture.errors.clear();
    // The failed creation has dropped the migration data and the template locations, so they have
    // to be supplied before another attempt.
    fixture.supplyTemplates();
    // MCU-4's template names a dependency file; without a manifest database
    // it cannot be written, and that failure too leaves nothing behind.
    EXPECT_FALSE(fixture.model.createBsp("board", parent, "MCU-4", "5.50", "kit", "2.9"));
    EXPECT_EQ(errorLines(fixture.errors), QStringList{"ERROR:The manifest database is not available."});
    EXPECT_FALSE(QFileInfo::exists(parent.filePath("TARGET_board")));

    fixture.errors.clear();
    fixture.supplyTemplates();
    EXPECT_TRUE(fixture.model.createBsp("board", parent, "MCU-4", "5.50", "kit", "2.10"));
    EXPECT_EQ(errorLines(fixture.errors), QStringList{});
}

// The versions differ first at their third character, where '9' is greater than '1', so 2.9 counts
// as the newest of 2.10 and 2.9. A template without a location gives an empty version.
TEST(BspTemplates, VersionsCountInTextOrder)
{
    TemplateFixture fixture;
    EXPECT_EQ(fixture.model.templateVersionForDevice("MCU-4", "kit"), "2.9");
    EXPECT_EQ(fixture.model.templateVersionForDevice("MCU-4", "none"), "");
}

TEST(BspTemplates, TemplateChoiceForADevice)
{
    TemplateFixture fixture;
    // Not loaded: the current MPN is empty, and so is the stored identity.
    EXPECT_EQ(fixture.model.templateIdForDevice("MCU-4"), "kit");
    // The entry of MCU-9 names "kit" in its first template field and "other" in the later one;
    // with no board loaded the first decides.
    EXPECT_EQ(fixture.model.templateIdForDevice("MCU-9"), "kit");
    try {
        fixture.model.templateIdForDevice("MCU-7");
        // Reached only when the call above does not throw, so a silent return fails the test.
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "Device MCU-7 not found.");
    }
}

// Evaluates once, spoils props.json on disk, and evaluates again. The second result can match only
// if it does not come from the file.
TEST(BspTemplates, EvaluationIsCached)
{
    TemplateFixture fixture;
    const TemplateData first = fixture.model.evaluatedTemplate("MCU-4", "kit", "2.9");
    EXPECT_EQ(first.files.value("main.c"), QDir(fixture.templatesDir("2.9")).absoluteFilePath("main.c"));
    EXPECT_EQ(first.dependencyFiles,
              QStringList{QDir(fixture.templatesDir("2.9")).absoluteFilePath("deps/lib.lvxx")});
    writeTextFile(fixture.templatesDir("2.9") + "/props.json", "broken");
    EXPECT_EQ(fixture.model.evaluatedTemplate("MCU-4", "kit", "2.9").files, first.files);
    // MCU-0 was not evaluated before, so it needs the spoiled file and fails. The stored result
    // therefore counts for one device and not for the whole template.
    EXPECT_THROW(fixture.model.evaluatedTemplate("MCU-0", "kit", "2.9"), std::runtime_error);
}

TEST(BspTemplates, QuestionsAndTheirFiles)
{
    TemplateFixture fixture;
    const QDir bsp(fixture.root.filePath("app/TARGET_b"));
    // The board is written by hand with the template's id and version in props.json, which lets
    // the model find the template without having created the board.
    writeTextFile(bsp.filePath("props.json"),
                  R"({"opt": {"props": {"template": {"id": "kit", "version": "2.9"}}}})");
    writeTextFile(bsp.filePath("bsp.mk"), "DEVICE:=MCU-4\n");
    QList<TemplateQuestionAnswer> questions;
    EXPECT_FALSE(fixture.model.templateQuestions({"MCU-4"}, questions));
    EXPECT_EQ(errorLines(fixture.errors), QStringList{"ERROR:The BSP must be loaded first."});
    fixture.errors.clear();

    lvxtest::BspTestServices services;
    services.publish();
    ASSERT_TRUE(fixture.model.loadBsp(bsp, {}, {}));
    // From here MCU-4 is the only known device and 2.9 the only version, matching what the board
    // names.
    fixture.model.setMigrationData({{"MCU-4", MigrationEntry{{{"CORE", "CM4"}}, "kit", "", {}, "kit", ""}}}, {});
    fixture.model.addTemplateLocation("kit", "2.9", fixture.templatesDir("2.9"));
    EXPECT_FALSE(fixture.model.templateQuestions({}, questions));
    EXPECT_EQ(errorLines(fixture.errors), QStringList{"ERROR:No MPNs specified."});
    fixture.errors.clear();

    ASSERT_TRUE(fixture.model.templateQuestions({"MCU-4"}, questions))
        << errorLines(fixture.errors).join("\n").toStdString();
    // The component question comes first and the define question second; the checks below and
    // filesForSelection use this list as it is.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].isComponent);
    EXPECT_FALSE(questions[1].isComponent);
    EXPECT_TRUE(questions[0].answer.isEmpty());

    struct Case
    {
        QStringList components;
        QStringList defines;
        QStringList destinations;
    };
    // BLE and WIFI both write radio.c, and when both are chosen the later option wins, so wifi.c
    // is taken. In the last row the names sit in the wrong lists: CLK is no component and BLE no
    // define, so nothing matches.
    const Case cases[] = {
        {{}, {}, {}},
        {{"BLE"}, {}, {"radio.c<-ble.c"}},
        {{"BLE", "WIFI"}, {"CLK"}, {"clk.h<-clk.h", "radio.c<-wifi.c"}},
        {{"CLK"}, {"BLE"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.components.join(",") + "/" + c.defines.join(",")).toStdString());
        const QHash<QString, QString> files = BSPDataModel::filesForSelection(questions, c.components, c.defines);
        QStringList entries;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            entries << it.key() + "<-" + QFileInfo(it.value()).fileName();
        // A QHash has no fixed order, so the entries are sorted before the comparison.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, c.destinations);
    }

    // A template that cannot be evaluated gives its reason and the hint.
    fixture.errors.clear();
    questions.clear();
    // Emptying the migration data makes MCU-9 unknown while the board stays loaded, so the failure
    // comes from the template and not from the load state.
    fixture.model.setMigrationData({}, {});
    EXPECT_FALSE(fixture.model.templateQuestions({"MCU-9"}, questions));
    EXPECT_EQ(errorLines(fixture.errors).size(), 3);
}

// One readable and one malformed file go in together. The malformed one costs a single error and
// is left out; the good one must still be returned, with the repository name "lib" taken from its
// line.
TEST(BspTemplates, ReadsDependencyRequests)
{
    TemplateFixture fixture;
    const QString good = fixture.templatesDir("2.9") + "/deps/lib.lvxx";
    writeTextFile(fixture.root.filePath("bad.lvxx"), "no hash marks\n");
    const auto requests = fixture.model.readDependencyRequests({good, fixture.root.filePath("bad.lvxx")});
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first()->repoName(), "lib");
    EXPECT_EQ(fixture.errors.size(), 1);
}

// The counterpart to ARetryAfterAFailedCreationSucceeds: the same template version 2.9 with its
// dependency entry, this time with a manifest database, so the request file can be written.
TEST(BspTemplates, CreationWritesTheTemplatesDependencyRequests)
{
    TemplateFixture fixture;
    lvxtest::BspTestServices services;
    services.setManifestDatabase(std::make_shared<ManifestDbMaker>(Version(u"5.50.0")));
    services.publish();
    const QDir parent(fixture.root.filePath("app"));
    ASSERT_TRUE(QDir().mkpath(parent.path()));
    ASSERT_TRUE(fixture.model.createBsp("board", parent, "MCU-4", "5.50", "kit", "2.9"))
        << errorLines(fixture.errors).join("\n").toStdString();
    const QDir bsp(parent.filePath("TARGET_board"));
    EXPECT_EQ(filesBelow(bsp), (QStringList{"bsp.mk", "deps/lib.lvxx", "main.c", "props.json"}));
    // Only the URL and the version are compared; what becomes of the location part behind the
    // second hash mark is left open.
    EXPECT_TRUE(bytesIn(bsp.filePath("deps/lib.lvxx")).startsWith("https://example.com/repos/lib.git#v1#"));
}

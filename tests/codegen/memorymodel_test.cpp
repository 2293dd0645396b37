// The memory model end to end: a real tool database scanned from a tools
// folder whose tools run the helper exporter, a device over a hobto view
// with its own memories, and designs in a folder with a blank.
#include "codegen/memorymodel.h"
#include "codegen/memoryexportsource.h"
#include "codegentestservices.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/views/hobtoview.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/failedtoolruns.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolscanner.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/queryapi/errorlines.h"
#include "tests/support/queryapi/eventwait.h"
#include "tests/support/queryapi/filesizelimit.h"
#include "tests/support/queryapi/plainenvironment.h"
#include "tests/support/queryapi/scopedenvironment.h"
#include "tests/support/queryapi/temporaryhome.h"
#include "tests/support/queryapi/toolsfolder.h"
#include "tests/support/toolkit/messagerecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::memory;
using norda::config_toolkit::devicedb::ZvDcDevice;
using norda::config_toolkit::devicedb::viewhobto::memory::ZvHwMemories;

namespace {

using namespace std::chrono_literals;

// Macro evaluation replaces the two variables with file paths. The program then receives four
// arguments, which tests read back from its record: --config, the configuration file, --output and
// the temporary output file.
const QString exportTemplate = QStringLiteral("--config $$CONFIG_FILE$$ --output $$OUTPUT_FILE$$");

// For exports that must end by themselves.
const std::chrono::milliseconds exportLimit(lvxtest::eventWaitLimitMs);

// The device's own memories: a physical "flash" and an external "qspi".
const QByteArray deviceMemories =
    "<?xml version=\"1.0\"?>\n"
    "<Memories xmlns=\"http://www.varentek.com/xsd/zvdatamemories_v1\" xml_version=\"1\">\n"
    "  <PhysicalMemories>\n"
    "    <PhysicalMemory memoryId=\"flash\" displayName=\"Flash\" description=\"Code\" size=\"0x100000\"/>\n"
    "    <ExternalReservation reservationId=\"xip\" size=\"0x8000000\"/>\n"
    "    <ExternalMemory memoryId=\"qspi\" displayName=\"\" description=\"Serial\" size=\"0x1000000\""
    " reservationId=\"xip\" offset=\"0\"/>\n"
    "  </PhysicalMemories>\n"
    "</Memories>\n";

// One tool per program, in this order in the tool database.
struct ExportProgram
{
    // Also names the temporary output file: a run of "exporter" writes to a file whose name starts
    // with "exporter.".
    QString shortName;
    // Tried in this order; the first one with an existing file beside the design is exported.
    QStringList extensions;
    QString exportMemory = exportTemplate;
    // Resolved in the tool's own folder, where installPrograms puts a link called memexport.
    // Another name needs a script put there by the test, or stays missing on purpose.
    QString exe = QStringLiteral("memexport");
};

QStringList readLines(const QString &path)
{
    // An unreadable file gives no lines at all, so callers check the count before they index.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // Drops the final line feed, which would otherwise add an empty last entry to the split.
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

void setModificationTime(const QString &path, const QDateTime &time)
{
    // ReadWrite would create a missing file, so the callers write theirs first. The asserts end
    // only this helper, not the test that called it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QStringList localMessages(const lvxtest::MessageRecorder &recorder, QtMsgType level)
{
    QStringList texts;
    for (const lvxtest::RecordedMessage &message : recorder.messages(QStringLiteral("LOCAL"))) {
        if (message.level == level)
            texts << message.text;
    }
    return texts;
}

QStringList statusMessages(const QList<ZvStatus> &statuses)
{
    // The order of the statuses is kept; tests take the last one as that of the program installed
    // last.
    QStringList messages;
    for (const ZvStatus &status : statuses)
        messages << status.message();
    return messages;
}

// Gives each test a private device, design folder, tools folder and temporary folder inside one
// tree. A test installs programs, writes configuration files beside the design, loads through a
// new or a kept model and then asks ran() whether the helper was started. A kept model remembers
// its earlier loads; a new one does not.
class MemoryModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lvxtest::ensureCoreApplication();
        ASSERT_TRUE(environment.get());
        // Temporary output of the exports lands here, so that temporaryFiles() can show whether a
        // run left something behind.
        temporaryFolder = tree.makeDir("tmp");
        variables.set("TMPDIR", temporaryFolder);
        tree.writeFile("device/hobto/view.xml", "<View xmlns=\"http://www.varentek.com/xsd/zvhobtoview_v1\">"
                                                "<Memories file=\"memories\"/></View>");
        // The view refers to this file as "memories", without the ending.
        tree.writeFile("device/hobto/memories.zvdata", deviceMemories);
        services.setQueryEnvironment(environment.get());
        // Debug lines tell whether the cache was used.
        QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=true"));
    }
    // Filter rules hold for the whole process, so they are reset for tests that run afterwards.
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // A tools folder with one tool per program, scanned into the services'
    // tool database. Each program's executable links to the helper exporter.
    void installPrograms(const QList<ExportProgram> &programs)
    {
        const QString tools = tree.makeDir("tools");
        int index = 0;
        for (const ExportProgram &program : programs) {
            // Folders are numbered in the order of the programs; tests that add a script rely on
            // it, as in tools/tool1 for the second program.
            const QString folder = QStringLiteral("tool%1").arg(index++);
            const QString props =
                lvxtest::writeToolFolder(tools, folder, QJsonDocument(toolProps(folder, program)).toJson());
            // The link is made under this name even for a program with another exe, which then
            // does not use it.
            QFile::link(QStringLiteral(LVX_MEMEXPORT_HELPER), QFileInfo(props).dir().filePath("memexport"));
        }
        varentek::lvx::lvxqueryapi::Logger logger;
        varentek::lvx::lvxqueryapi::QueryAPIErrorList errors;
        auto database = std::make_shared<varentek::lvx::lvxqueryapi::ToolDb>();
        varentek::lvx::lvxqueryapi::ToolScanner scanner(logger, errors, database);
        scanner.scan(QDir(tools), varentek::lvx::lvxqueryapi::ToolOrigin{}, true,
                     varentek::lvx::lvxqueryapi::ToolScanMode::ToolsDirectory);
        // A tool that did not scan would otherwise only show later, as an export that never ran.
        ASSERT_EQ(database->toolCount(), programs.size()) << lvxtest::errorLines(errors).join('\n').toStdString();
        services.setToolsDatabase(database);
    }

    // Builds the description of a tool with a single program. The id comes from the folder name,
    // so the tools stay distinct even when their programs are alike.
    static QJsonObject toolProps(const QString &id, const ExportProgram &program)
    {
        QJsonObject entry{{"id", id + "-export"},
                          {"exe", program.exe},
                          {"display-name", "Export"},
                          {"type", "none"},
                          {"short-name", program.shortName},
                          {"extensions", QJsonArray::fromStringList(program.extensions)},
                          {"export-memory", program.exportMemory}};
        return QJsonObject{{"core", QJsonObject{{"id", id}, {"name", id}, {"version", "1.0"}}},
                           {"opt", QJsonObject{{"programs", QJsonArray{entry}}}}};
    }

    // Built on first use and shared by the models of a test. The device receives a plain pointer
    // to the view, so the view is made first and must outlive it.
    const ZvDcDevice &device()
    {
        if (!m_device) {
            m_hobto = norda::config_toolkit::devicedb::viewhobto::makeHobtoView(tree.path("device"), nullptr, false);
            m_device = std::make_unique<ZvDcDevice>("DEV", QDir(tree.path("device")), nullptr, m_hobto.get());
        }
        return *m_device;
    }

    // Each call makes a fresh model, so what two of them share can only come from files or from
    // process-wide state.
    std::unique_ptr<LvxMemoryModel> model(std::chrono::milliseconds timeout = LvxMemoryModel::defaultExportTimeout)
    {
        return modelOf(designPath, timeout);
    }
    std::unique_ptr<LvxMemoryModel> modelOf(const QString &design,
                                            std::chrono::milliseconds timeout = LvxMemoryModel::defaultExportTimeout)
    {
        return std::make_unique<LvxMemoryModel>(&device(), QFileInfo(design), timeout);
    }

    // A configuration file beside the design whose lines tell the helper
    // what to do; it records its arguments in "<name>.args".
    QString configFile(const QString &name, const QByteArray &instructions)
    {
        // Made first, as the record the helper is told to write goes into this folder.
        tree.makeDir("records");
        return tree.writeFile(designFolder + "/" + name, "record=" + recordPath(name).toUtf8() + "\n" + instructions);
    }
    QString recordPath(const QString &name) const { return tree.path("records/" + name + ".args"); }
    // The record appears only when the helper got as far as following its instructions, so a
    // program that could not be started counts as not run.
    bool ran(const QString &name) const { return QFileInfo::exists(recordPath(name)); }
    // Without this, the record of an earlier load would make ran() answer true for the next one.
    void forgetRuns()
    {
        QDir(tree.path("records")).removeRecursively();
        tree.makeDir("records");
    }
    // The cache is written only when this folder exists, so a test that wants one calls this
    // before loading.
    QString generatedSource() { return tree.makeDir(designFolder + "/GeneratedSource"); }

    QStringList temporaryFiles() const { return QDir(temporaryFolder).entryList(QDir::Files | QDir::Hidden); }

    // Declared first because designPath below is built from it; for the same reason it is
    // destroyed last, after the members that follow.
    lvx_test::TempTree tree;
    lvxtest::PlainEnvironment environment;
    lvxtest::ScopedEnvironment variables;
    lvx_test::TestCodegenServices services;
    QString temporaryFolder;
    const QString designFolder = QStringLiteral("My Designs");
    // The name has two dots to show that only "board", before the first one, counts for
    // configuration files.
    const QString designPath = tree.path(designFolder + "/board.rev2.norda");

private:
    // Declared before the device that points to it, so that it is destroyed after it.
    std::unique_ptr<norda::config_toolkit::devicedb::viewhobto::ZvHobtoView> m_hobto;
    std::unique_ptr<ZvDcDevice> m_device;
};

} // namespace

TEST_F(MemoryModelTest, ConfigurationFileIsTheFirstExistingExtensionOfTheDesignsNameUpToItsFirstDot)
{
    struct Case
    {
        QStringList files;
        QString exported; // empty: the program does not run
    };
    // With both files present abc wins, as it comes first in the program's list. The third row has
    // files that match the design's longer base name, board.rev2, and must be ignored.
    const Case cases[] = {
        {{"board.def"}, "board.def"},
        {{"board.abc", "board.def"}, "board.abc"},
        {{"board.rev2.abc", "board.rev2.def"}, ""},
        {{}, ""},
    };
    installPrograms({{"exporter", {"abc", "def"}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files.join(' ').toStdString());
        QDir(tree.path(designFolder)).removeRecursively();
        forgetRuns();
        for (const QString &file : c.files)
            configFile(file, "external=ext\n");

        const auto loaded = model()->loadMemories();
        ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
        for (const QString &file : c.files) {
            EXPECT_EQ(ran(file), file == c.exported) << file.toStdString();
        }
        if (c.exported.isEmpty()) {
            // No program ran, so the record is the device's own.
            EXPECT_EQ(loaded.value().memoryIds(), (QStringList{"flash", "qspi"}));
            continue;
        }
        EXPECT_EQ(loaded.value().memoryIds(), (QStringList{"flash", "qspi", "ext"}));
        // The blank of the design folder stays inside one argument.
        const QStringList arguments = readLines(recordPath(c.exported));
        ASSERT_EQ(arguments.size(), 4) << arguments.join('|').toStdString();
        EXPECT_EQ(arguments.at(0), "--config");
        EXPECT_EQ(arguments.at(1), tree.path(designFolder + "/" + c.exported));
        // The output argument lies in the folder TMPDIR names, not beside the design.
        EXPECT_EQ(QFileInfo(arguments.at(3)).absolutePath(), QDir(temporaryFolder).absolutePath());
    }
}

// A design named ":board.norda" has its configuration file ":board.abc"
// beside it; Qt would take the name alone for a resource path.
TEST_F(MemoryModelTest, ConfigurationFileOfADesignNamedWithAColonIsBesideIt)
{
    installPrograms({{"exporter", {"abc"}}});
    configFile(":board.abc", "external=ext\n");
    const auto loaded = modelOf(tree.path(designFolder + "/:board.norda"))->loadMemories();
    ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
    EXPECT_TRUE(ran(":board.abc"));
    EXPECT_EQ(loaded.value().memoryIds(), (QStringList{"flash", "qspi", "ext"}));
}

TEST_F(MemoryModelTest, ExternalMemoriesOfEveryProgramFollowTheDevicesOwn)
{
    installPrograms({{"first", {"one"}}, {"second", {"two"}}});
    // "a*2" makes the helper export two memories, a0 and a1.
    configFile("board.one", "external=a*2\nphysical=exported-flash\n");
    configFile("board.two", "external=b\nphysical=other\n");
    // The model is kept for the loads below. There is no GeneratedSource folder here, so what it
    // does not export again comes from its own memory.
    const auto memoryModel = model();
    const auto loaded = memoryModel->loadMemories();
    ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
    // Exported physical memories are left out.
    EXPECT_EQ(loaded.value().memoryIds(), (QStringList{"flash", "qspi", "a0", "a1", "b"}));
    EXPECT_NE(loaded.value().externalMemory("b"), nullptr);
    EXPECT_TRUE(memoryModel->exportErrors().isEmpty());
    EXPECT_EQ(temporaryFiles(), QStringList());

    // Unchanged configuration files run nothing and give the same record.
    forgetRuns();
    const auto again = memoryModel->loadMemories();
    ASSERT_TRUE(again.hasValue());
    EXPECT_EQ(again.value().memoryIds(), loaded.value().memoryIds());
    EXPECT_FALSE(ran("board.one"));
    EXPECT_FALSE(ran("board.two"));

    // A configuration file that goes takes its memories with it.
    QFile::remove(tree.path(designFolder + "/board.two"));
    const auto without = memoryModel->loadMemories();
    ASSERT_TRUE(without.hasValue());
    EXPECT_EQ(without.value().memoryIds(), (QStringList{"flash", "qspi", "a0", "a1"}));
}

TEST_F(MemoryModelTest, CacheServesWhenNotOlderThanTheConfigurationFile)
{
    struct Case
    {
        const char *name;
        qint64 cacheAgeSeconds; // relative to the configuration file; negative is older
        bool runs;
    };
    // Equal times count as fresh, so the limit lies at 0 seconds: a cache at 0 or 60 is used, at
    // -60 the program runs.
    const Case cases[] = {
        {"cache newer", 60, false},
        {"cache as old", 0, false},
        {"cache older", -60, true},
    };
    installPrograms({{"exporter", {"cfg"}}});
    const QString config = configFile("board.cfg", "external=fresh\n");
    const QString cache = generatedSource() + "/board.cfg.memory-export";
    // Lies a day back, so that a cache written by a run now is clearly the newer file.
    const QDateTime configTime = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cache holds another memory than a run would give.
        lvxtest::writeTextFile(cache, QByteArray(deviceMemories).replace("qspi", "cached"));
        // Set before the record below is made from the file, so that the record describes it with
        // its final time.
        setModificationTime(config, configTime);
        setModificationTime(cache, configTime.addSecs(c.cacheAgeSeconds));
        // Made from the configuration as it is: only the times decide.
        lvxtest::writeTextFile(memoryExportSourcePath(cache), MemoryExportSource::ofFile(config)->toText());
        forgetRuns();

        lvxtest::MessageRecorder recorder;
        const auto loaded = model()->loadMemories();
        ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
        EXPECT_EQ(ran("board.cfg"), c.runs);
        // The cache text still holds the physical "flash" as well, yet the result lists it once:
        // an export adds its external memories only.
        EXPECT_EQ(loaded.value().memoryIds(), (QStringList{"flash", "qspi", c.runs ? "fresh" : "cached"}));
        const QStringList debug = localMessages(recorder, QtDebugMsg);
        EXPECT_EQ(debug.contains("Using cached memory export data from " + cache), !c.runs) << debug.join('\n').toStdString();
        if (c.runs) {
            // The run refreshed the cache, which is now the newer file.
            const auto cached = norda::config_toolkit::devicedb::viewhobto::memory::readMemoriesFile(cache, false);
            ASSERT_TRUE(cached.hasValue());
            EXPECT_EQ(cached.value()->memoryIds(), QStringList{"fresh"});
            EXPECT_GE(QFileInfo(cache).lastModified(), QFileInfo(config).lastModified());
        }
    }

    // A cache that does not read is passed over.
    lvxtest::writeTextFile(cache, "not xml");
    // Newer than the configuration, so it is the unreadable content and not the age that makes the
    // program run.
    setModificationTime(cache, configTime.addSecs(60));
    forgetRuns();
    lvxtest::MessageRecorder recorder;
    ASSERT_TRUE(model()->loadMemories().hasValue());
    EXPECT_TRUE(ran("board.cfg"));
    const QStringList debug = localMessages(recorder, QtDebugMsg);
    EXPECT_TRUE(std::any_of(debug.cbegin(), debug.cend(),
                            [&](const QString &line) { return line.startsWith("Failed to read " + cache + ": "); }))
        << debug.join('\n').toStdString();
}

// The cache records the configuration it was made from, read before the
// export ran, and is served only while the file is that one still: by a
// later run, and by the same model once the file's time moved.
TEST_F(MemoryModelTest, TheCacheServesOnlyTheConfigurationItWasMadeFrom)
{
    installPrograms({{"exporter", {"cfg"}}});
    const QString cache = generatedSource() + "/board.cfg.memory-export";
    const QString record = memoryExportSourcePath(cache);
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    struct Case
    {
        const char *name;
        QByteArray instructions;
        // An empty function means that nothing is touched between the two loads.
        std::function<void(const QString &config)> change; // after the first export
        bool laterRunExports;
        QStringList loaded;
    };
    // In the second row the helper adds external=late to its own configuration while it runs. The
    // first export yields "first" alone, but the record was taken before the edit, so it no longer
    // matches and the later run yields both.
    const Case cases[] = {
        {"unchanged", "external=first\n", {}, false, {"flash", "qspi", "first"}},
        {"edited while the export ran", "external=first\nedit=external=late\n", {}, true,
         {"flash", "qspi", "first", "late"}},
        {"replaced by an older-dated copy", "external=first\n",
         [&](const QString &config) {
             // The new text is dated two days back, older than the cache, so a comparison of times
             // alone would still serve the old memories.
             configFile("board.cfg", "external=older\n");
             setModificationTime(config, dayAgo.addDays(-1));
         },
         true, {"flash", "qspi", "older"}},
        {"record missing", "external=first\n", [&](const QString &) { ASSERT_TRUE(QFile::remove(record)); }, true,
         {"flash", "qspi", "first"}},
        {"record corrupt", "external=first\n",
         [&](const QString &) { lvxtest::writeTextFile(record, "size=1\nmodified=2\n"); }, true,
         {"flash", "qspi", "first"}},
        // A record read through a link, or one that would block a read,
        // vouches for nothing.
        {"record a link to a matching one", "external=first\n",
         [&](const QString &) {
             // The record's text stays the same and can still be reached under its old name; only
             // the link in between disqualifies it.
             ASSERT_TRUE(QFile::rename(record, record + ".moved"));
             ASSERT_TRUE(QFile::link(record + ".moved", record));
         },
         true, {"flash", "qspi", "first"}},
        {"record a fifo", "external=first\n",
         [&](const QString &) {
             ASSERT_TRUE(QFile::remove(record));
             // Opening a fifo for reading waits for a writer, and none comes here, so a plain read
             // would hang the test.
             ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
         },
         true, {"flash", "qspi", "first"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so the cache, the record and the moved record of the row
        // before have to go.
        QFile::remove(cache);
        QFile::remove(record);
        QFile::remove(record + ".moved");
        const QString config = configFile("board.cfg", c.instructions);
        // The cache made by the first load is then newer than the file, so in rows that leave the
        // file alone age gives no reason to export again.
        setModificationTime(config, dayAgo);
        // Kept to the end of the row: it loads again after the change and must agree with the
        // later model.
        const auto first = model();
        ASSERT_TRUE(first->loadMemories().hasValue());
        ASSERT_TRUE(ran("board.cfg"));
        // Several rows go on to remove or replace the record, which would prove nothing if none
        // had been written.
        ASSERT_TRUE(QFileInfo::exists(record));
        if (c.change)
            c.change(config);
        forgetRuns();

        lvxtest::MessageRecorder recorder;
        const auto later = model()->loadMemories();
        ASSERT_TRUE(later.hasValue()) << later.status().message().toStdString();
        EXPECT_EQ(ran("board.cfg"), c.laterRunExports);
        EXPECT_EQ(later.value().memoryIds(), c.loaded);
        EXPECT_EQ(localMessages(recorder, QtDebugMsg).contains("Using cached memory export data from " + cache),
                  !c.laterRunExports);
        const auto again = first->loadMemories();
        ASSERT_TRUE(again.hasValue()) << again.status().message().toStdString();
        EXPECT_EQ(again.value().memoryIds(), c.loaded);
    }
}

TEST_F(MemoryModelTest, CacheThatCannotBeWrittenWholeIsNotLeftBehind)
{
    installPrograms({{"exporter", {"cfg"}}});
    // Twenty memories take more than the 256 bytes allowed below, so the copy into the cache is
    // cut short.
    const QString config = configFile("board.cfg", "external=ext*20\n");
    const QString folder = generatedSource();
    const QString cache = folder + "/board.cfg.memory-export";
    // An old but complete cache lies there at first. It is dated a minute before the
    // configuration, so the program must run and try to replace it.
    lvxtest::writeTextFile(cache, deviceMemories);
    setModificationTime(cache, QFileInfo(config).lastModified().addSecs(-60));

    // Only this process's writes fail part-way; the exporter lifts the limit.
    lvxtest::FileSizeLimit limit(256);
    ASSERT_TRUE(limit.isSet());
    lvxtest::MessageRecorder recorder;
    const auto loaded = model()->loadMemories();
    ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
    // The two of the device and the twenty exported ones: the load uses the export although it
    // could not be cached.
    EXPECT_EQ(loaded.value().memoryIds().size(), 22);
    // No truncated cache that a later run would take as newer than its file.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    const QStringList debug = localMessages(recorder, QtDebugMsg);
    EXPECT_TRUE(std::any_of(debug.cbegin(), debug.cend(),
                            [&](const QString &line) { return line.startsWith("Failed to copy '") && line.endsWith(cache + "'"); }))
        << debug.join('\n').toStdString();
}

// A cloned design folder may make its generated-code folder, or the cache
// itself, a link to a file or folder of the user's: the refresh neither
// removes nor writes what it names.
TEST_F(MemoryModelTest, TheCacheRefreshNeverReachesThroughALink)
{
    installPrograms({{"exporter", {"cfg"}}});
    const QString config = configFile("board.cfg", "external=ext\n");
    const QString user = tree.makeDir("user");
    const QByteArray userText = "the user's own file\n";
    // Has the name the cache would have, so a refresh that followed either link would overwrite or
    // remove it.
    lvxtest::writeTextFile(user + "/board.cfg.memory-export", userText);
    for (const bool folderLink : {true, false}) {
        SCOPED_TRACE(folderLink ? "GeneratedSource is a link" : "the cache is a link");
        const QString generated = tree.path(designFolder + "/GeneratedSource");
        // Left from the first round. QFile::remove takes away the link alone, and the second round
        // then makes a real folder in its place.
        if (QFileInfo(generated).isSymLink()) {
            ASSERT_TRUE(QFile::remove(generated));
        }
        if (folderLink) {
            ASSERT_TRUE(QFile::link(user, generated));
        } else {
            generatedSource();
            ASSERT_TRUE(QFile::link(user + "/board.cfg.memory-export", generated + "/board.cfg.memory-export"));
        }
        forgetRuns();
        const auto loaded = model()->loadMemories();
        ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
        QFile userFile(user + "/board.cfg.memory-export");
        ASSERT_TRUE(userFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(userFile.readAll(), userText);
        // Hidden and system entries are listed too, so a record or a temporary file put beside the
        // user's file would show.
        EXPECT_EQ(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"board.cfg.memory-export"});
        if (!folderLink) {
            EXPECT_FALSE(QFileInfo(generated + "/board.cfg.memory-export").isSymLink()) << "the link itself is replaced";
        }
    }
}

TEST_F(MemoryModelTest, WithoutGeneratedSourceEveryModelExportsAgainAndNoFolderIsMade)
{
    installPrograms({{"exporter", {"cfg"}}});
    configFile("board.cfg", "external=ext\n");
    const QString cache = tree.path(designFolder + "/GeneratedSource/board.cfg.memory-export");
    // Each round uses a new model, as a restarted program would. With no cache folder nothing
    // carries over, so the second round exports like the first.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        forgetRuns();
        lvxtest::MessageRecorder recorder;
        const auto loaded = model()->loadMemories();
        ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
        EXPECT_EQ(loaded.value().memoryIds(), (QStringList{"flash", "qspi", "ext"}));
        EXPECT_TRUE(ran("board.cfg"));
        EXPECT_FALSE(QFileInfo::exists(tree.path(designFolder + "/GeneratedSource")));
        const QStringList debug = localMessages(recorder, QtDebugMsg);
        // Exactly one line: the failed copy is reported at debug level, and the load still
        // succeeds.
        ASSERT_EQ(debug.size(), 1) << debug.join('\n').toStdString();
        EXPECT_TRUE(debug.first().startsWith("Failed to copy '" + temporaryFolder + "/exporter."));
        EXPECT_TRUE(debug.first().endsWith("' to '" + cache + "'"));
        EXPECT_EQ(temporaryFiles(), QStringList());
    }
}

// One failing program and the traces it must leave. The test installs it next to a working
// program, so a row shows the message and also what becomes of the other program's memories.
struct FailedExportCase
{
    const char *name;
    ExportProgram program;
    QByteArray instructions;
    // False takes the environment from both programs, so the working one fails too.
    bool withEnvironment;
    QString messagePattern; // a regular expression for the whole message
    QStringList criticalOutput; // output lines logged before the message
    // When set, a script is put in as the program and the time-out is cut to one second.
    bool hangs = false;
};

class FailedExport : public MemoryModelTest, public ::testing::WithParamInterface<FailedExportCase>
{};

TEST_P(FailedExport, LeavesItsMemoriesOutAndKeepsItsStatus)
{
    const FailedExportCase &c = GetParam();
    // The failing program comes second, so its folder is tool1 and its status is the last one.
    installPrograms({{"good", {"good"}}, c.program});
    configFile("board.good", "external=kept\n");
    services.setQueryEnvironment(c.withEnvironment ? environment.get() : nullptr);
    // Only the hung program meets the short time-out under test: the good
    // one's memories come from its cache, made by a run before. The hung
    // program is a script that prints its line at once and then runs the
    // helper, which hangs: the line is there long before the time-out.
    if (c.hangs) {
        // exec lets the helper take the shell's place in the same process, so the process that
        // meets the time-out is the hanging helper itself.
        lvxtest::writeScript(tree.path("tools/tool1/hang.sh"),
                             "#!/bin/sh\necho started\nexec '" + QByteArray(LVX_MEMEXPORT_HELPER) + "' \"$@\"\n");
        // With this folder in place the first load leaves a cache for board.good, and the later
        // model can serve "kept" without starting that program. board.bad is written only after
        // this load, so the hanging program is not started by it.
        generatedSource();
        ASSERT_TRUE(model(exportLimit)->loadMemories().hasValue());
        ASSERT_TRUE(ran("board.good"));
        forgetRuns();
    }
    configFile("board.bad", c.instructions);

    lvxtest::MessageRecorder recorder;
    const auto memoryModel = model(c.hangs ? 1s : exportLimit);
    const auto loaded = memoryModel->loadMemories();
    ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
    // Without an environment the good program fails as well.
    EXPECT_EQ(loaded.value().memoryIds(),
              c.withEnvironment ? QStringList({"flash", "qspi", "kept"}) : QStringList({"flash", "qspi"}));
    const QStringList errors = statusMessages(memoryModel->exportErrors());
    ASSERT_EQ(errors.size(), c.withEnvironment ? 1 : 2) << errors.join('\n').toStdString();
    // Anchored so that the pattern has to cover the whole message; the dot also matches line
    // feeds, as a message may span lines.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(c.messagePattern),
                                     QRegularExpression::DotMatchesEverythingOption);
    EXPECT_TRUE(pattern.match(errors.last()).hasMatch()) << errors.last().toStdString();
    // Output lines come first and the export's own message last, so only as many leading lines are
    // compared as the row names.
    EXPECT_EQ(localMessages(recorder, QtCriticalMsg).mid(0, c.criticalOutput.size()), c.criticalOutput);
    EXPECT_EQ(localMessages(recorder, QtCriticalMsg).last(), errors.last());
    // The failed export's temporary output is gone.
    EXPECT_EQ(temporaryFiles(), QStringList());

    // A failed export is not repeated until its configuration file changes.
    forgetRuns();
    ASSERT_TRUE(memoryModel->loadMemories().hasValue());
    EXPECT_FALSE(ran("board.bad"));
    EXPECT_EQ(statusMessages(memoryModel->exportErrors()).last(), errors.last());
}

std::vector<FailedExportCase> failedExportCases()
{
    // Instructions matter only once the helper starts, so the rows for a missing program, bad
    // arguments and no environment leave them empty.
    return {
        {"ExitCode", {"failing", {"bad"}}, "out=half done\nexit=2\n", true, "memexport exited with code 2",
         {"half done\n"}},
        {"InvalidOutput", {"failing", {"bad"}}, "invalid\n", true, "memexport: memory data not valid: .+", {}},
        {"MissingProgram", {"failing", {"bad"}, exportTemplate, "missing"}, "", true,
         "missing: the command '.*/tool1/missing --config .*' - child program failed to start", {}},
        {"HungProgram", {"failing", {"bad"}, exportTemplate, "hang.sh"}, "hang\n", true,
         "hang.sh: command '.*/tool1/hang.sh --config .*' - child program timed out", {"started\n"}, true},
        {"BadArguments", {"failing", {"bad"}, "--config $$NO_SUCH_VARIABLE$$"}, "", true,
         "Failed to evaluate arguments for failing: ERROR:the program 'failing', profile 'ExportMemory' failed macro "
         "evaluation - .+",
         {}},
        {"NoEnvironment", {"failing", {"bad"}}, "", false, "Lumivex environment not initialized", {}},
    };
}

INSTANTIATE_TEST_SUITE_P(MemoryModelTest, FailedExport, ::testing::ValuesIn(failedExportCases()),
                         [](const ::testing::TestParamInfo<FailedExportCase> &info) {
                             // The row's name becomes part of the test's name, where GoogleTest
                             // wants unique names without blanks or punctuation.
                             return std::string(info.param.name);
                         });

// A run that remembers failed tools (the command-line program) runs an export
// that failed or hung for a configuration file once: the model of a later
// open in the same run fails it at once, so that a hung export costs its
// limit once per run. Without the memo every new model runs it again.
TEST_F(MemoryModelTest, FailedExportRunsOncePerRunThatRemembersFailures)
{
    struct Case
    {
        const char *name;
        QByteArray instructions;
        std::chrono::milliseconds limit;
        bool remembered;
        QString firstPattern; // a regular expression for the first model's whole message
    };
    const Case cases[] = {
        {"failing, remembered", "exit=2\n", exportLimit, true, "memexport exited with code 2"},
        // Under test, so short: the program never ends by itself.
        {"hung, remembered", "hang\n", 1s, true, "memexport: command '.*' - child program timed out"},
        {"failing, nothing remembers it", "exit=2\n", exportLimit, false, "memexport exited with code 2"},
    };
    installPrograms({{"failing", {"bad"}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = configFile("board.bad", c.instructions);
        // Failures are remembered while such an object exists. It is created only for rows that
        // ask for it and goes at the end of the round, so no row inherits the failures of another.
        std::optional<varentek::lvx::lvxqueryapi::FailedToolRuns> memo;
        if (c.remembered)
            memo.emplace();
        forgetRuns();
        const auto first = model(c.limit);
        ASSERT_TRUE(first->loadMemories().hasValue());
        EXPECT_TRUE(ran("board.bad"));
        const QStringList firstErrors = statusMessages(first->exportErrors());
        ASSERT_EQ(firstErrors.size(), 1);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.firstPattern),
                                       QRegularExpression::DotMatchesEverythingOption)
                        .match(firstErrors.front())
                        .hasMatch())
            << firstErrors.front().toStdString();

        forgetRuns();
        // A new model knows nothing of the first one's failure, so a skipped run can only be due
        // to the memo.
        const auto second = model(c.limit);
        ASSERT_TRUE(second->loadMemories().hasValue());
        EXPECT_EQ(ran("board.bad"), !c.remembered);
        const QStringList secondErrors = statusMessages(second->exportErrors());
        ASSERT_EQ(secondErrors.size(), 1);
        if (c.remembered) {
            EXPECT_EQ(secondErrors.front(), "memexport failed earlier in this run for '" + config
                                                + "'; it is not run again");
        } else {
            EXPECT_EQ(secondErrors.front(), firstErrors.front());
        }
    }
}

// An export that prints far more than a run keeps: what it dropped is
// logged, and a failure's message says it as well.
TEST_F(MemoryModelTest, ExportPrintingBeyondWhatARunKeepsSaysWhatItDropped)
{
    // The paths are looked up here and written into the script, which therefore does not depend on
    // the PATH its run is given.
    const QString yes = QStandardPaths::findExecutable("yes");
    const QString head = QStandardPaths::findExecutable("head");
    ASSERT_FALSE(yes.isEmpty() || head.isEmpty());
    installPrograms({{"talking", {"bad"}, exportTemplate, "talk.sh"}});
    // Eight megabytes of ten-byte lines, then the helper's own work.
    lvxtest::writeScript(tree.path("tools/tool0/talk.sh"),
                         "#!/bin/sh\n'" + yes.toUtf8() + "' xxxxxxxxx | '" + head.toUtf8() + "' -c 8388608\nexec '"
                             + QByteArray(LVX_MEMEXPORT_HELPER) + "' \"$@\"\n");
    // Each line is nine x and a line feed, ten bytes. The line limit is met first: 65536 lines are
    // 655360 bytes, below 1048576, and 8388608 - 655360 = 7733248 bytes are dropped.
    const QString dropped =
        "7733248 bytes of standard output dropped, as a run keeps of each channel at most 1048576 bytes in 65536 "
        "whole lines";
    struct Case
    {
        const char *name;
        QByteArray instructions;
        QStringList memories;
        QString error; // none when the export succeeds
    };
    const Case cases[] = {
        {"succeeding", "external=kept\n", {"flash", "qspi", "kept"}, ""},
        {"failing", "exit=2\n", {"flash", "qspi"}, "talk.sh exited with code 2; " + dropped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        configFile("board.bad", c.instructions);
        lvxtest::MessageRecorder recorder;
        const auto memoryModel = model(exportLimit);
        const auto loaded = memoryModel->loadMemories();
        ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
        EXPECT_EQ(loaded.value().memoryIds(), c.memories);
        EXPECT_EQ(statusMessages(memoryModel->exportErrors()), c.error.isEmpty() ? QStringList() : QStringList{c.error});
        // The warning comes once per run, whether or not the export succeeds, and begins with the
        // program's file name.
        EXPECT_EQ(localMessages(recorder, QtWarningMsg), QStringList{"talk.sh: " + dropped});
    }
}

TEST_F(MemoryModelTest, TemporaryOutputStaysInTheTemporaryFolderWhateverTheShortName)
{
    // Used unchanged as a file name, it would lead out of the temporary folder.
    installPrograms({{"../../escape/me", {"cfg"}}});
    configFile("board.cfg", "external=ext\n");
    const auto loaded = model()->loadMemories();
    ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
    const QStringList arguments = readLines(recordPath("board.cfg"));
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(QFileInfo(arguments.at(3)).absolutePath(), QDir(temporaryFolder).absolutePath());
    // The dots and slashes before "escape" have shrunk to one underscore, and the slash before
    // "me" has become another, so no folder part is left.
    EXPECT_TRUE(QFileInfo(arguments.at(3)).fileName().startsWith("_escape_me."));
    EXPECT_EQ(temporaryFiles(), QStringList());
}

// With no temporary folder (TMPDIR names a missing one) the export is not
// run: its output file would be named in the current folder, the design's,
// where the program and the tool may not even look alike.
TEST_F(MemoryModelTest, WithoutATemporaryFolderTheExportFailsAndMakesNothing)
{
    installPrograms({{"exporter", {"cfg"}}});
    configFile("board.cfg", "external=ext\n");
    const QString missing = tree.path("gone");
    variables.set("TMPDIR", missing);
    const QString before = QDir::currentPath();
    // The design's folder becomes the current one, so an output file named without a folder would
    // turn up in the lists compared below.
    ASSERT_TRUE(QDir::setCurrent(tree.path(designFolder)));
    const QStringList designFiles = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const auto memoryModel = model();
    const auto loaded = memoryModel->loadMemories();
    const QStringList afterwards = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Restored before the results are checked, since a failed assert leaves the test at once and
    // the current folder belongs to the whole process.
    QDir::setCurrent(before);
    ASSERT_TRUE(loaded.hasValue()) << loaded.status().message().toStdString();
    EXPECT_EQ(loaded.value().memoryIds(), (QStringList{"flash", "qspi"}));
    EXPECT_FALSE(ran("board.cfg"));
    EXPECT_EQ(statusMessages(memoryModel->exportErrors()),
              QStringList{"memexport: cannot make its output file: the temporary folder '" + missing
                          + "' (TMPDIR) is no folder"});
    EXPECT_EQ(afterwards, designFiles);
}

struct DuplicateCase
{
    const char *name;
    QByteArray first;
    QByteArray second;
    QString message;
};

class DuplicateExternalMemoryIds : public MemoryModelTest, public ::testing::WithParamInterface<DuplicateCase>
{};

TEST_P(DuplicateExternalMemoryIds, FailTheMerge)
{
    const DuplicateCase &c = GetParam();
    installPrograms({{"first", {"one"}}, {"second", {"two"}}});
    configFile("board.one", c.first);
    configFile("board.two", c.second);
    const auto memoryModel = model();
    const auto loaded = memoryModel->loadMemories();
    // Both exports run without error, and it is the merge that fails. So the load has no value
    // while exportErrors() stays empty, the reverse of a failed export, which leaves its memories
    // out and lets the load succeed.
    EXPECT_FALSE(loaded.hasValue());
    EXPECT_EQ(loaded.status().code(), -1);
    EXPECT_EQ(loaded.status().message(), c.message);
    EXPECT_TRUE(memoryModel->exportErrors().isEmpty());
    // Nothing is merged, so the next call tries again and fails again.
    EXPECT_EQ(memoryModel->loadMemories().status().message(), c.message);
}

// A clash between programs and one with the device give different messages: the latter puts the ID
// in quotes. In the second row y is met before x, because the second program's own order decides,
// and the list is joined as the system's locale does it. The device's physical memories count as
// well, so an external "flash" is a duplicate.
INSTANTIATE_TEST_SUITE_P(
    MemoryModelTest, DuplicateExternalMemoryIds,
    ::testing::Values(
        DuplicateCase{"AcrossPrograms", "external=shared\nexternal=own\n", "external=shared\n",
                      "Duplicate memory ID: shared"},
        // Each duplicate once, in the order they were met.
        DuplicateCase{"SeveralAcrossPrograms", "external=x\nexternal=y\n", "external=y\nexternal=x\nexternal=y2\n",
                      "Duplicate memory ID: " + QLocale::system().createSeparatedList({"y", "x"})},
        DuplicateCase{"WithADeviceMemory", "external=qspi\n", "external=other\n", "Duplicate memory ID \"qspi\""},
        DuplicateCase{"WithADevicesPhysicalMemory", "external=flash\n", "", "Duplicate memory ID \"flash\""}),
    [](const ::testing::TestParamInfo<DuplicateCase> &info) { return std::string(info.param.name); });

TEST_F(MemoryModelTest, DeviceMemoryDataDecidesWhetherAnythingRuns)
{
    installPrograms({{"exporter", {"cfg"}}});
    configFile("board.cfg", "external=ext\n");

    // No memory ID of its own: nothing runs and the merged record is empty.
    lvx_test::TempTree bare;
    bare.writeFile("device/hobto/view.xml", "<View xmlns=\"http://www.varentek.com/xsd/zvhobtoview_v1\"/>");
    const auto bareHobto = norda::config_toolkit::devicedb::viewhobto::makeHobtoView(bare.path("device"), nullptr, false);
    // Takes a plain pointer to the view, which is declared before it and so outlives it.
    const ZvDcDevice bareDevice("BARE", QDir(bare.path("device")), nullptr, bareHobto.get());
    // The design is the fixture's, with board.cfg beside it and a program installed that would
    // export it; only the device differs, so it alone keeps the program from running.
    const auto empty = LvxMemoryModel(&bareDevice, QFileInfo(designPath)).loadMemories();
    ASSERT_TRUE(empty.hasValue());
    EXPECT_TRUE(empty.value().memoryIds().isEmpty());
    EXPECT_FALSE(ran("board.cfg"));

    // Memory data that fails names the device.
    const ZvDcDevice noHobto("NOHOBTO", QDir(bare.path("device")), nullptr, nullptr);
    // This device was built without a view, so reading its memories fails, and that message
    // follows the one that names the device.
    const auto failed = LvxMemoryModel(&noHobto, QFileInfo(designPath)).loadMemories();
    EXPECT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.status().message(),
              "No memory data available for device \"NOHOBTO\": Missing hobto support for NOHOBTO.");

    // Without a tool database the device's own memories are the record.
    services.setToolsDatabase(nullptr);
    const auto own = model()->loadMemories();
    ASSERT_TRUE(own.hasValue());
    EXPECT_EQ(own.value().memoryIds(), (QStringList{"flash", "qspi"}));
    // The configuration file exists, but without a tool database no program is known that could
    // export it.
    EXPECT_FALSE(ran("board.cfg"));
}

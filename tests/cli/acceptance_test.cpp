// The built program, copied into a temporary tools layout beside the
// stand-in server, run as a process with private HOME, TMPDIR and
// XDG_RUNTIME_DIR: exit code, exact output, the design and its generated
// code for each command line.
#include "applicationtree.h"
#include "bindinghost.h"

#include "design/designfilemanager.h"
#include "devicedb/catalog/dccatalog.h"
#include "foundation/records/location.h"

#include "protocol/ConfiguratorServerThrift.h"
#include "queryapi/assets/gitjobenvironment.h"
#include "queryapi/manifests/downloaddeadline.h"
#include "queryapi/nativepath.h"
#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/wholefileread.h"
#include "queryapi/tools/processgroup.h"
#include "server_client/lockfile.h"
#include "server_client/processliveness.h"
#include "server_client/serverconnection.h"
#include "support/foundation/modulefolders.h"
#include "support/queryapi/boardmakefiles.h"
#include "support/queryapi/compressedbodies.h"
#include "support/queryapi/controllingterminal.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/killedchild.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/toolsfolder.h"
#include "tests/support/server_client/serverclientfixtures.h"
#include "tools/tesserad/designmodel.h"
#include "tools/tesserad/helddesignfile.h"
#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/librarywriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void copyExecutable(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
    QFile::setPermissions(to, QFile::permissions(from));
}

// The layout shared by every run: tools folder and device library.
class CliLayout
{
public:
    // `under`: a folder of the temporary root that holds it all.
    explicit CliLayout(const QString &under = QString())
        : m_base(under.isEmpty() ? m_root.path() : m_root.filePath(under))
    {
        const QString tools = lvxtest::makeToolsFolder(m_base, "tools_5.50",
                                                       lvxtest::AllShellPrograms | lvxtest::ShellGit);
        lvxtest::ApplicationTree::addMarkerIncludes(tools);
        toolsDir = tools;
        copyExecutable(LVX_SETUPDESK_CLI, tools + "/setupdesk/setupdesk-cli");
        QFile::copy(QFileInfo(LVX_SETUPDESK_CLI).absolutePath() + "/props.json", tools + "/setupdesk/props.json");
        copyExecutable(LVX_STANDIN_SERVER_EXE, tools + "/tesserad/tesserad");
        QFile::copy(QFileInfo(LVX_STANDIN_SERVER_EXE).absolutePath() + "/props.json", tools + "/tesserad/props.json");
        cli = tools + "/setupdesk/setupdesk-cli";
        const auto written = norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(),
                                                              m_base + "/library");
        EXPECT_TRUE(written.hasValue());
        library = m_base + "/library/nordasample/devicesupport.xml";
        lvxtest::writeTextFile(library, "<DeviceSupportLibrary displayName=\"Sample\"/>");
    }

    QString cli;
    QString library;
    QString toolsDir;
    // The program's help text, which names its path: see helpText().
    mutable QString help;

private:
    QTemporaryDir m_root;
    QString m_base;
};

struct RunResult
{
    int exitCode = -1;
    QString out;
    QString err; // without the log's echo lines
    QString log; // the log's echo lines ("[LVL] ...") alone
};

// One run's private folders and its design folder.
class CliRun
{
public:
    // `under`: a folder of the temporary root that holds it all.
    explicit CliRun(const CliLayout &layout, const QString &under = QString())
        : m_layout(layout), m_base(under.isEmpty() ? m_root.path() : m_root.filePath(under))
    {
        for (const char *folder : {"home", "tmp", "run", "design"})
            QDir().mkpath(filePath(folder));
        QFile::setPermissions(filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~CliRun()
    {
        // The servers of this run are told to end: their idle time is long,
        // so that a client on a loaded machine always finds its server. Each
        // removes its lock and its socket last (some runs start a server
        // without a lock): the folder goes only after them, or their last log
        // line would make it again.
        const QDir sockets(filePath("run/lvx-pipes"));
        for (const QString &name : sockets.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            stopServer(name);
        for (const QString &name : QDir(designFolder()).entryList({"*.lock"}, QDir::Files)) {
            const QString lock = designFolder() + "/" + name;
            if (!m_keptLocks.contains(lock))
                lvxtest::waitUntil([&lock] { return !QFileInfo::exists(lock); });
        }
        lvxtest::waitUntil(
            [&sockets] { return sockets.isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot); });
    }

    QString designFolder() const { return filePath("design"); }
    QString homeFolder() const { return filePath("home"); }
    // The log every server of this run writes first: no server started without it.
    QString serverLog() const { return filePath("home/.cache/lvx/tesserad.log"); }
    QString designPath(const QString &name) const { return designFolder() + "/" + name; }
    // The run's own HOME, TMPDIR or XDG_RUNTIME_DIR: "home", "tmp" or "run".
    QString privateFolder(const char *name) const { return filePath(name); }
    void keepLock(const QString &lock) { m_keptLocks.append(lock); }

    void writeDesign(const QString &name, const QStringList &partNumbers, int formatVersion = 2) const
    {
        QByteArray text = "<design formatVersion=\"" + QByteArray::number(formatVersion) + "\">\n  <devices>\n";
        for (int i = 0; i < partNumbers.size(); ++i) {
            text += "    <device id=\"device" + QByteArray::number(i) + "\" mpn=\"" + partNumbers[i].toUtf8()
                    + "\" category=\"" + (i == 0 ? "mcu" : "coprocessor") + "\"/>\n";
        }
        text += "  </devices>\n  <personalities/>\n</design>\n";
        lvxtest::writeTextFile(designPath(name), text);
    }

    // The part numbers the design file holds, in order.
    QStringList partNumbersOf(const QString &name) const
    {
        static const QRegularExpression mpn(QStringLiteral("mpn=\"([^\"]*)\""));
        QStringList found;
        auto matches = mpn.globalMatch(readWhole(designPath(name)));
        while (matches.hasNext())
            found.append(matches.next().captured(1));
        return found;
    }

    // Starts the program in `process` as run() does, without waiting.
    void start(QProcess &process, const QStringList &arguments, const QString &faults = QString(),
               const QStringList &variables = {}) const
    {
        process.setProcessEnvironment(environment(faults, variables));
        process.setWorkingDirectory(designFolder());
        QStringList withLibrary = arguments;
        for (QString &argument : withLibrary) {
            argument.replace("<LIB>", m_layout.library);
            argument.replace("<LIBDIR>", QFileInfo(m_layout.library).absolutePath());
        }
        process.start(m_layout.cli, withLibrary);
    }

    // Starts the program as start() does, with the arguments, the working
    // folder (below the design folder) and NAME=VALUE settings of the
    // environment as the system's bytes: a QString cannot carry a name that
    // is no UTF-8 text. "<DESIGNS>": the design folder. `program`: another
    // copy of the program to run.
    void startWithNativeNames(QProcess &process, const QList<QByteArray> &arguments, const QByteArray &workingFolder,
                              const QList<QByteArray> &variables, const QByteArray &program = {}) const
    {
        using varentek::lvx::lvxqueryapi::toNativeBytes;
        struct Exec
        {
            std::string program, folder;
            std::vector<std::string> arguments, environment;
            std::vector<char *> argv, envp;
        };
        auto exec = std::make_shared<Exec>();
        exec->program = (program.isEmpty() ? toNativeBytes(m_layout.cli) : program).toStdString();
        exec->folder = (toNativeBytes(designFolder()) + "/" + workingFolder).toStdString();
        exec->arguments.push_back(exec->program);
        const auto withFolders = [this](QByteArray text) {
            return text.replace("<LIB>", toNativeBytes(m_layout.library))
                .replace("<DESIGNS>", toNativeBytes(designFolder()))
                .toStdString();
        };
        for (const QByteArray &argument : arguments)
            exec->arguments.push_back(withFolders(argument));
        QProcessEnvironment inherited = environment({}, {});
        for (const QByteArray &variable : variables)
            inherited.remove(QString::fromLatin1(variable.left(variable.indexOf('='))));
        for (const QString &variable : inherited.toStringList())
            exec->environment.push_back(toNativeBytes(variable).toStdString());
        for (const QByteArray &variable : variables)
            exec->environment.push_back(withFolders(variable));
        for (std::string &argument : exec->arguments)
            exec->argv.push_back(argument.data());
        for (std::string &variable : exec->environment)
            exec->envp.push_back(variable.data());
        exec->argv.push_back(nullptr);
        exec->envp.push_back(nullptr);
        // Between fork and exec, where the process's own list would be run.
        process.setChildProcessModifier([exec] {
            if (::chdir(exec->folder.c_str()) == 0)
                ::execve(exec->program.c_str(), exec->argv.data(), exec->envp.data());
            ::_exit(127);
        });
        process.start(m_layout.cli, {});
    }

    // `variables`: NAME=VALUE settings of this run's environment.
    RunResult run(const QStringList &arguments, const QString &faults = QString(),
                  const QStringList &variables = {}) const
    {
        QProcess process;
        start(process, arguments, faults, variables);
        return finish(process);
    }

    // As run(), with the test's event loop running meanwhile, for a server
    // on the test's own thread (the loopback HTTP server).
    // `limitMs`: for a run that waits out a limit of its own first.
    RunResult runServing(const QStringList &arguments, const QStringList &variables,
                         int limitMs = lvxtest::eventWaitLimitMs) const
    {
        QProcess process;
        start(process, arguments, {}, variables);
        process.closeWriteChannel();
        lvxtest::waitUntil([&process] { return process.state() == QProcess::NotRunning; }, limitMs);
        return finish(process);
    }

    RunResult runWithNativeNames(const QList<QByteArray> &arguments, const QByteArray &workingFolder,
                                 const QList<QByteArray> &variables = {}, const QByteArray &program = {}) const
    {
        QProcess process;
        startWithNativeNames(process, arguments, workingFolder, variables, program);
        return finish(process);
    }

    static const QRegularExpression &echoLine()
    {
        static const QRegularExpression echo(QStringLiteral("^\\[[A-Z]{3}\\] [^\\n]*\\n?"),
                                             QRegularExpression::MultilineOption);
        return echo;
    }

private:
    QProcessEnvironment environment(const QString &faults, const QStringList &variables) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", filePath("home"));
        environment.insert("TMPDIR", filePath("tmp"));
        environment.insert("XDG_RUNTIME_DIR", filePath("run"));
        environment.insert("XDG_CACHE_HOME", filePath("home/.cache"));
        environment.insert("LVX_STANDIN_IDLE_MS", QString::number(lvxtest::eventWaitLimitMs));
        for (const char *name : {"ZV_TOOLS_PATHS", "TEST_TOOLS_DIR", "LVX_DEVICE_LIBRARY_PATHS", "TEST_SETTINGS_FILE",
                                 "ALLUSERSPROFILE", "LOCALAPPDATA", "QT_FATAL_WARNINGS", "ZvManifestLocOverride"})
            environment.remove(name);
        // A super-manifest that is not there: a run that loads manifests
        // fails the same way on every machine, without the network.
        environment.insert("ZvRemoteManifestOverride", filePath("home/no-super-manifest.xml"));
        if (faults.isEmpty())
            environment.remove("LVX_STANDIN_FAULTS");
        else
            environment.insert("LVX_STANDIN_FAULTS", faults);
        for (const QString &variable : variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        return environment;
    }

    static RunResult finish(QProcess &process)
    {
        process.closeWriteChannel();
        RunResult result;
        if (process.state() != QProcess::NotRunning && !process.waitForFinished(lvxtest::eventWaitLimitMs)) {
            process.kill();
            process.waitForFinished(lvxtest::eventWaitLimitMs);
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        result.err = QString(err).remove(echoLine());
        auto echoes = echoLine().globalMatch(err);
        while (echoes.hasNext())
            result.log += echoes.next().captured();
        return result;
    }

    // A server's pipe is named "tesserad-<pid>-<random>"; the pid is only
    // signalled while it is still a stand-in server.
    static void stopServer(const QString &pipeName)
    {
        static const QRegularExpression serverPipe(QStringLiteral("^tesserad-(\\d+)-"));
        const QRegularExpressionMatch match = serverPipe.match(pipeName);
        if (!match.hasMatch())
            return;
        const QString pid = match.captured(1);
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QStringLiteral("/tesserad")))
            ::kill(pid_t(pid.toLongLong()), SIGTERM);
    }

    const CliLayout &m_layout;
    QString filePath(const QString &name) const { return m_base + "/" + name; }

    QTemporaryDir m_root;
    QString m_base;
    QStringList m_keptLocks;
};

class CliAcceptance : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_layout = new CliLayout; }
    static void TearDownTestSuite()
    {
        delete s_layout;
        s_layout = nullptr;
    }
    static CliLayout *s_layout;
};
CliLayout *CliAcceptance::s_layout = nullptr;

enum class Existing { None, Design, OldFormat };

const QString kInconsistent = "ERROR: There may be an inconsistency between the *.norda file and the makefile target "
                              "configuration device sets.\n";
const QString kUnsupported = " (Not supported by current device support library.)";
const QString kFatalText = "A fatal error has occurred.\nThe configurator will now exit.";
// What the console prompts show on the fatal path.
const QString kFatalReport = "ERROR: " + kFatalText + "[]\n\n";
const QString kSaveReplyLost =
    "ERROR: 'd.norda': the connection broke while saving; the design may or may not have been saved.\n";
const QString kUnlistable = " holds a ';' or a line break, which separate the library paths handed to the "
                            "configuration server: rename its folder or give another path.\n";

struct BuildCase
{
    const char *name;
    Existing existing;
    QStringList devices; // of the existing design
    QStringList arguments;
    QString faults;
    int exitCode;
    QString out;
    QString err;
    QStringList devicesAfter; // empty: no design file afterwards
    bool generated;
    QString generatedFolder = "GeneratedSource"; // beside the design
    QString design = "d.norda"; // relative to the run's working folder
    QString loggedOnce = {}; // a log line that the run writes exactly once
    QStringList variables = {}; // NAME=VALUE for the program's environment
    QByteArray settings = {}; // the suite's settings file before the run, and after it; empty: none
};

std::vector<BuildCase> buildCases()
{
    const QStringList one{"NR10-0200"};
    const QStringList two{"NR10-0100", "NR20-RADIO"};
    const QStringList module{"NRM-100/cpu", "NRM-100/radio"};
    const QString lib = "<LIB>";
    // Scaled: every call before the one that gets no answer must fit in it.
    const QString callLimit = QString::number(lvxtest::scaledMs(1000));
    const QString callTimedOut = "ERROR: tesserad did not answer within " + callLimit
                                 + " ms (the limit is set by LVX_SERVER_CALL_TIMEOUT).\n";
    return {
        {"NoArguments", Existing::Design, one, {}, {}, 0, "", "", one, false},
        {"Build", Existing::Design, one, {"--build", "d.norda", "-l", lib}, {}, 0, "", "", one, true},
        {"EmptyBuildValue", Existing::Design, one, {"--build", "", "-l", lib}, {}, 0, "", "", one, false},
        {"SkipBuild", Existing::Design, one, {"-b", "d.norda", "--skip-build", "-l", lib}, {}, 0, "", "", one,
         false},
        {"OutputFolder", Existing::Design, one, {"-b", "d.norda", "-o", "out", "-l", lib}, {}, 0, "", "", one, true,
         "out"},
        // A folder named with a ':' beside the design, not beside the working folder.
        {"OutputFolderNamedWithAColon", Existing::Design, one, {"-b", "sub/d.norda", "-o", ":out", "-l", lib}, {}, 0,
         "", "", one, true, ":out", "sub/d.norda"},
        {"MissingDesignWithoutDevices", Existing::None, {}, {"--build", "d.norda", "-l", lib}, {}, 1, "<any>",
         "ERROR: Failed to load 'd.norda'.\n", {}, false},
        {"MissingDesignCreatedWithDevices", Existing::None, {}, {"--build", "d.norda", "--set-device",
         "NR10-0100,NR20-RADIO", "--skip-build", "-l", lib}, {}, 0, "", "", two, false},
        {"MissingDesignCreatedAndGenerated", Existing::None, {}, {"--build", "d.norda", "--set-device",
         "NR10-0100", "-l", lib}, {}, 0, "", "", {"NR10-0100"}, true},
        // A device on a module package: its pins come from the module's package file.
        {"ModulePackageDeviceCreatedAndGenerated", Existing::None, {}, {"--build", "d.norda", "--set-device",
         "NR10-M24", "-l", lib}, {}, 0, "", "", {"NR10-M24"}, true},
        {"CheckMatchesInAnotherOrderAndCase", Existing::Design, two,
         {"-b", "d.norda", "--check-mpn-list", "nr20-radio NR10-0100", "-s", "-l", lib}, {}, 0, "", "", two, false},
        {"CheckOfAModule", Existing::Design, module, {"-b", "d.norda", "--check-mpn-list", "NRM-100", "-s", "-l",
         lib}, {}, 0, "", "", module, false},
        {"CheckMismatch", Existing::Design, one, {"-b", "d.norda", "--check-mpn-list", "NR10-0100", "-l", lib}, {}, 1,
         "<any>", kInconsistent + "Current Devices: NR10-0200\nExpected Devices: NR10-0100\n", one, false},
        {"CheckOfAnUnknownPart", Existing::Design, one,
         {"-b", "d.norda", "--check-mpn-list", "NOPE-1,NR10-0200", "-l", lib}, {}, 1, "<any>",
         kInconsistent + "Current Devices: NR10-0200\nExpected Devices: NOPE-1, NR10-0200" + kUnsupported + "\n", one,
         false},
        {"RepeatedPartIsNotTheSameDevices", Existing::Design, two,
         {"-b", "d.norda", "--check-mpn-list", "NR10-0100,NR10-0100", "-l", lib}, {}, 1, "<any>",
         kInconsistent + "Current Devices: NR10-0100, NR20-RADIO\nExpected Devices: NR10-0100, NR10-0100\n", two,
         false},
        {"CheckMcuWithCoprocessors", Existing::Design, two,
         {"-b", "d.norda", "--check-mcu", "NR10-0100", "--check-coprocessors", "NR20-RADIO", "-l", lib}, {}, 0, "",
         "", two, true},
        {"CoprocessorsWithoutMcu", Existing::Design, two,
         {"-b", "d.norda", "--check-coprocessors", "NR20-RADIO", "--check-mpn-list", "NR10-0100,NR20-RADIO", "-l",
          lib},
         {}, 1, "", "ERROR: Invalid command line arguments provided. 'check-coprocessors' cannot be used without "
                    "'check-mcu'.\n", two, false},
        {"SetDeviceSavesAndGenerates", Existing::Design, one, {"-b", "d.norda", "-d", "NR10-0100, ,NR20-RADIO",
         "-s", "-l", lib}, {}, 0, "", "", two, true},
        // A module stands for its devices, as the check reads it.
        {"SetDeviceToAModuleSetsItsDevices", Existing::Design, one, {"-b", "d.norda", "-d", "NRM-100", "-s", "-l",
         lib}, {}, 0, "", "", module, true},
        {"SetDeviceToTheModuleItHoldsChangesNothing", Existing::Design, module, {"-b", "d.norda", "-d", "NRM-100",
         "-s", "-l", lib}, {}, 0, "", "", module, false},
        {"MissingDesignCreatedWithAModule", Existing::None, {}, {"--build", "d.norda", "--set-device", "NRM-100",
         "--skip-build", "-l", lib}, {}, 0, "", "", module, true},
        // The library knows nothing of it: the design is kept as it was.
        {"SetDeviceToAnUnknownPartIsRefused", Existing::Design, one, {"-b", "d.norda", "-d", "NR10-0100,FOO-1", "-s",
         "-l", lib}, {}, 1, "<any>",
         "ERROR: Setting the target device failed. Device not found: FOO-1" + kUnsupported + "\n", one, false},
        {"CheckOfAModuleTheDesignLacks", Existing::Design, one, {"-b", "d.norda", "--check-mpn-list", "NRM-100", "-s",
         "-l", lib}, {}, 1, "<any>",
         kInconsistent + "Current Devices: NR10-0200\nExpected Devices: NRM-100/cpu, NRM-100/radio\n", one, false},
        {"SetDeviceToTheSameDevicesChangesNothing", Existing::Design, two,
         {"-b", "d.norda", "--set-device", "nr20-radio,nr10-0100", "-s", "-l", lib}, {}, 0, "", "", two, false},
        {"SetDeviceReadonly", Existing::Design, one, {"-b", "d.norda", "-d", "NR10-0100", "-r", "-l", lib}, {}, 0,
         "", "", one, true},
        {"UpdateSaves", Existing::Design, one, {"-b", "d.norda", "-u", "-s", "-l", lib}, {}, 0, "", "", one, true},
        {"UpdateReadonlySkipBuild", Existing::Design, one, {"-b", "d.norda", "-u", "-r", "-s", "-l", lib}, {}, 0, "",
         "", one, false},
        {"UpdateFails", Existing::Design, one, {"-b", "d.norda", "-u", "-l", lib}, "fail-update", 1, "<any>",
         "<prefix>ERROR: Personality updates failed.\n", one, false},
        {"UpdateFailsVerbose", Existing::Design, one, {"-b", "d.norda", "-u", "--verbose", "-l", lib}, "fail-update",
         1, "<any>", "<prefix>ERROR: Personality updates failed.\n", one, false},
        {"OldFormatRefusesTheSaveAndGoesOn", Existing::OldFormat, one, {"-b", "d.norda", "-u", "-l", lib}, {},
         0, "<any>",
         "ERROR: \n\nEither use the '--readonly' flag to perform the command without saving or use the '--force' flag "
         "to perform the command and save in the new file format.\n",
         one, true},
        {"OldFormatForced", Existing::OldFormat, one, {"-b", "d.norda", "-u", "-f", "-s", "-l", lib}, {}, 0, "<any>",
         "", one, true},
        {"RefusedSaveFails", Existing::Design, one, {"-b", "d.norda", "-u", "-l", lib}, "refuse-save", 1, "<any>",
         "ERROR: Failed to save 'd.norda'.\n", one, false},
        {"CodeGenerationFails", Existing::Design, one, {"-b", "d.norda", "-l", lib}, "fail-codegen", 2, "",
         "ERROR: Code generation failed (scripted fault).\n", one, false},
        {"CodeGenerationFailsAfterASave", Existing::Design, one, {"-b", "d.norda", "-u", "-s", "-l", lib},
         "fail-codegen", 2, "<any>", "<prefix>ERROR: ", one, false},
        {"ConnectionBreaksAtCodeGeneration", Existing::Design, one, {"-b", "d.norda", "-l", lib},
         "break-on=generateCode", 1, "ERROR: A fatal error has occurred.\nThe configurator will now exit.[]\n\n",
         "<prefix>ERROR: ", one, false},
        // The save's own reply is lost: the server may or may not have written
        // the design, and the file is as the server left it.
        {"ConnectionBreaksAtTheSave", Existing::Design, one, {"-b", "d.norda", "-u", "-l", lib},
         "break-on=saveFile", 1, kFatalReport, kSaveReplyLost, one, false},
        {"ConnectionBreaksBeforeTheSaveOfNewDevices", Existing::Design, one,
         {"-b", "d.norda", "-d", "NR10-0100", "-l", lib}, "break-on=saveFile", 1, kFatalReport, kSaveReplyLost, one,
         false},
        {"ConnectionBreaksAfterTheSaveOfNewDevices", Existing::Design, one,
         {"-b", "d.norda", "-d", "NR10-0100", "-l", lib}, "break-after=saveFile", 1, kFatalReport, kSaveReplyLost,
         {"NR10-0100"}, false},
        {"ServerStopsAnsweringAtTheSave", Existing::Design, one, {"-b", "d.norda", "-d", "NR10-0100", "-l", lib},
         "silent-on=saveFile", 1, kFatalReport, kSaveReplyLost, one, false, "GeneratedSource", "d.norda", {},
         {"LVX_SERVER_CALL_TIMEOUT=" + callLimit}},
        // The design was written before the connection broke: the error says what failed.
        {"ConnectionBreaksAtCodeGenerationAfterTheSave", Existing::Design, one, {"-b", "d.norda", "-u", "-l", lib},
         "break-on=generateCode", 1, "ERROR: A fatal error has occurred.\nThe configurator will now exit.[]\n\n",
         "<prefix>ERROR: 'd.norda' was saved. Code generation after the save failed: ", one, false},
        {"ConnectionBreaksAtTheNoticesAfterTheSave", Existing::Design, one, {"-b", "d.norda", "-u", "-l", lib},
         "break-on=getNotices", 1, "ERROR: A fatal error has occurred.\nThe configurator will now exit.[]\n\n",
         "<prefix>ERROR: 'd.norda' was saved. Reading the notices after the save failed: ", one, true},
        {"UnknownOptionGoesOn", Existing::Design, one, {"-b", "d.norda", "--bogus", "-s", "-l", lib}, {}, 0, "",
         "Unknown option 'bogus'.\n", one, false},
        {"FlagsSurviveAnUnknownOption", Existing::Design, one,
         {"-b", "d.norda", "--bogus", "-d", "NR10-0100", "--readonly", "-s", "-l", lib}, {}, 0, "",
         "Unknown option 'bogus'.\n", one, false},
        {"AppDirIsIgnored", Existing::Design, one, {"-b", "d.norda", "--app-dir", "x", "-s", "-l", lib}, {}, 0, "",
         "", one, false},
        // Opening makes the design's folder current; a path given relative
        // to the start-up folder still names the same design afterwards.
        {"SkipBuildOfADesignInAFolder", Existing::Design, one, {"-b", "sub/d.norda", "--skip-build", "-l", lib}, {},
         0, "", "", one, false, "GeneratedSource", "sub/d.norda"},
        {"DesignCreatedInAFolderWithSkipBuild", Existing::None, {},
         {"-b", "sub/d.norda", "-d", "NR10-0100", "--skip-build", "-l", lib}, {}, 0, "", "", {"NR10-0100"}, false,
         "GeneratedSource", "sub/d.norda"},
        // Qt reads a name starting with ':' as a resource path: here it is
        // the design file in the working folder all the same.
        {"DesignNamedWithAColonBuilt", Existing::Design, one, {"-b", ":x.norda", "-l", lib}, {}, 0, "", "", one,
         true, "GeneratedSource", ":x.norda"},
        {"DesignNamedWithAColonSkipBuild", Existing::Design, one, {"-b", ":x.norda", "-s", "-l", lib}, {}, 0, "", "",
         one, false, "GeneratedSource", ":x.norda"},
        {"DesignNamedWithAColonCreatedWithSkipBuild", Existing::None, {},
         {"-b", ":x.norda", "-d", "NR10-0100", "-s", "-l", lib}, {}, 0, "", "", {"NR10-0100"}, false,
         "GeneratedSource", ":x.norda"},
        {"DesignNamedWithAColonCheckedWithSkipBuild", Existing::Design, one,
         {"-b", ":x.norda", "--check-mpn-list", "NR10-0200", "-s", "-l", lib}, {}, 0, "", "", one, false,
         "GeneratedSource", ":x.norda"},
        // After the connection is lost the run makes no further call: the
        // step's error is the last word, and nothing is saved or generated
        // after it. The update makes the break its one result "ALL", a failed
        // step like any other, reported on the error stream alone; a break
        // that the manager's own calls meet (the update's snapshot, the
        // messages after a device change) takes the fatal path as well.
        {"ConnectionBreaksAtTheUpdate", Existing::Design, one, {"-b", "d.norda", "-u", "-l", lib},
         "break-on=updateAllPersonalities", 1, "",
         "ERROR: Personality updates failed.\nALL: No more data to read.\n", one, false},
        {"ServerStopsAnsweringAtTheUpdate", Existing::Design, one, {"-b", "d.norda", "-u", "-l", lib},
         "silent-on=updateAllPersonalities", 1, "",
         "ERROR: Personality updates failed.\nALL: " + callTimedOut.mid(7), one, false, "GeneratedSource",
         "d.norda", {}, {"LVX_SERVER_CALL_TIMEOUT=" + callLimit}},
        // With --verbose the update's one result is its line on standard
        // output, and still no fatal report there.
        {"ConnectionBreaksAtTheVerboseUpdate", Existing::Design, one,
         {"-b", "d.norda", "-u", "--verbose", "-l", lib}, "break-on=updateAllPersonalities", 1,
         "ALL: No more data to read.\n", "ERROR: Personality updates failed.\nALL: No more data to read.\n", one,
         false},
        // The devices changed before the update lost the connection: the
        // change is not saved either.
        {"ConnectionBreaksAtTheUpdateAfterADeviceChange", Existing::Design, one,
         {"-b", "d.norda", "-d", "NR10-0100", "-u", "-l", lib}, "break-after=updateAllPersonalities", 1, "",
         "ERROR: Personality updates failed.\nALL: No more data to read.\n", one, false},
        {"ConnectionBreaksAtTheSnapshotOfTheUpdate", Existing::Design, one, {"-b", "d.norda", "-u", "-l", lib},
         "break-on=takeSnapshot", 1, kFatalReport,
         "ERROR: Personality updates failed.\nALL: No more data to read.\n", one, false},
        {"ConnectionBreaksAtTheDeviceChange", Existing::Design, one, {"-b", "d.norda", "-d", "NR10-0100", "-l", lib},
         "break-on=applyFixits", 1, kFatalReport, "ERROR: Setting the target device failed. No more data to read.\n",
         one, false},
        {"ConnectionBreaksAtTheMessagesAfterTheDeviceChange", Existing::Design, one,
         {"-b", "d.norda", "-d", "NR10-0100", "-l", lib}, "break-on=getServerMessages", 1, kFatalReport,
         "ERROR: " + kFatalText + "\n", one, false},
        {"ServerStopsAnsweringAtTheMessagesAfterTheDeviceChange", Existing::Design, one,
         {"-b", "d.norda", "-d", "NR10-0100", "-l", lib}, "silent-on=getServerMessages", 1, kFatalReport,
         "ERROR: " + kFatalText + "\n", one, false, "GeneratedSource", "d.norda", {},
         {"LVX_SERVER_CALL_TIMEOUT=" + callLimit}},
        {"ServerStopsAnsweringWhileOpening", Existing::Design, one, {"-b", "d.norda", "-l", lib},
         "silent-on=logFileName", 1, kFatalReport, "ERROR: " + kFatalText + "\n", one, false, "GeneratedSource",
         "d.norda", {}, {"LVX_SERVER_CALL_TIMEOUT=" + callLimit}},
        {"ConnectionBreaksAtInitialize", Existing::Design, one, {"-b", "d.norda", "-l", lib}, "break-on=initialize", 1,
         "<any>", "ERROR: Failed to load 'd.norda'.\n", one, false},
        // Without --library a design outside an application needs the
        // manifests; their failed load is logged once.
        {"FailedManifestLoadIsLoggedOnce", Existing::Design, one, {"-b", "d.norda"}, {}, 1, "<any>",
         "ERROR: Failed to load 'd.norda'.\n", one, false, "GeneratedSource", "d.norda",
         "error - no valid super manifest files were located"},
        // The library option reaches the library lookup in every form the parser takes.
        {"LibraryAfterAnEqualsSign", Existing::Design, one, {"-b", "d.norda", "--library=" + lib}, {}, 0, "", "",
         one, true},
        {"LibraryAttachedToTheShortName", Existing::Design, one, {"-b", "d.norda", "-l" + lib}, {}, 0, "", "", one,
         true},
        {"LibraryAfterTheShortNameAndAnEqualsSign", Existing::Design, one, {"-b", "d.norda", "-l=" + lib}, {}, 0, "",
         "", one, true},
        {"LibraryAfterTheShortNameWithTwoDashes", Existing::Design, one, {"-b", "d.norda", "--l", lib}, {}, 0, "",
         "", one, true},
        // A mistyped library: the lookup's finding is shown, then why the design did not open.
        {"MissingLibraryFile", Existing::Design, one, {"-b", "d.norda", "-l", "nowhere/devicesupport.xml"}, {}, 1,
         "<any>", "ERROR: Failed to load 'd.norda'.\n", one, false, "GeneratedSource", "d.norda",
         "[CRT] nowhere/devicesupport.xml: Asset not found\n"},
        // A typo in the file's name: the entry is named as typed, not by its folder that exists.
        {"MistypedLibraryFileInAFolderThatExists", Existing::Design, one,
         {"-b", "sub/d.norda", "-l", "sub/devicesuport.xml"}, {}, 1, "<any>", "ERROR: Failed to load 'sub/d.norda'.\n",
         one, false, "GeneratedSource", "sub/d.norda", "[CRT] sub/devicesuport.xml: Asset not found\n"},
        {"LibraryFolderInsteadOfItsFile", Existing::Design, one, {"-b", "d.norda", "-l", "<LIBDIR>"}, {}, 1, "<any>",
         "ERROR: Failed to load 'd.norda'.\n", one, false, "GeneratedSource", "d.norda",
         "is not 'devicesupport.xml' or 'props.json'\n"},
        // The environment cannot be made from these arguments: its failure is
        // logged once, every line of it as a log record.
        {"SameLibraryTwiceInOneList", Existing::Design, one, {"-b", "d.norda", "-l", lib + "," + lib}, {}, 1,
         "<any>", "ERROR: Failed to load 'd.norda'.\n", one, false, "GeneratedSource", "d.norda",
         "More than one device-db library:"},
        {"LibraryOptionTwice", Existing::Design, one, {"-b", "d.norda", "-l", lib, "-l", lib}, {}, 1, "<any>",
         "ERROR: Failed to load 'd.norda'.\n", one, false, "GeneratedSource", "d.norda",
         "specified more than once"},
        {"MissingResponseFile", Existing::Design, one, {"-b", "d.norda", "@missing.rsp", "-l", lib}, {}, 1, "<any>",
         "ERROR: Failed to load 'd.norda'.\n", one, false, "GeneratedSource", "d.norda",
         "cannot open response file 'missing.rsp' for reading"},
        // A server that stops answering ends the run at the call limit, on the fatal path.
        {"ServerStopsAnsweringAtCodeGeneration", Existing::Design, one, {"-b", "d.norda", "-l", lib},
         "silent-on=generateCode", 1, "ERROR: A fatal error has occurred.\nThe configurator will now exit.[]\n\n",
         callTimedOut, one, false, "GeneratedSource", "d.norda", {}, {"LVX_SERVER_CALL_TIMEOUT=" + callLimit}},
        // A TMPDIR that names no folder is no temporary folder: the run goes
        // on without a log file rather than put its log folder into the
        // working folder, as Qt's empty answer for it would.
        {"TemporaryFolderMissing", Existing::Design, one, {"-b", "sub/d.norda", "-l", lib}, {}, 0, "", "", one, true,
         "GeneratedSource", "sub/d.norda",
         "[CRT] Could not create log file: the temporary folder 'no-such-folder' (TMPDIR) is no folder\n",
         {"TMPDIR=no-such-folder"}},
        // Our member of the settings file in a shape no setting takes: reported,
        // nothing of it applied, and the file stays as it was.
        {"SettingsWithAnArrayForOurMember", Existing::Design, one, {"-b", "d.norda", "-l", lib}, {}, 0, "", "", one,
         true, "GeneratedSource", "d.norda", "[CRT] Invalid settings type for member 'lvx'. It must be an object.\n",
         {}, R"({"lvx": ["proxy_mode", "manual"], "other": {"k": 1}})"},
        {"SettingsWithAStringForOurMember", Existing::Design, one, {"-b", "d.norda", "-l", lib}, {}, 0, "", "", one,
         true, "GeneratedSource", "d.norda", "[CRT] Invalid settings type for member 'lvx'. It must be an object.\n",
         {}, R"({"lvx": "proxy_mode=manual"})"},
    };
}

class CliBuildRun : public CliAcceptance, public ::testing::WithParamInterface<BuildCase>
{};

TEST_P(CliBuildRun, EndsWithItsCodeOutputDesignAndCode)
{
    const BuildCase &c = GetParam();
    CliRun run(*s_layout);
    QDir().mkpath(QFileInfo(run.designPath(c.design)).absolutePath());
    if (c.existing != Existing::None)
        run.writeDesign(c.design, c.devices, c.existing == Existing::OldFormat ? 1 : 2);
    const QString settingsFile = run.homeFolder() + "/.lumivex/settings.json";
    if (!c.settings.isEmpty())
        lvxtest::writeTextFile(settingsFile, c.settings);
    const RunResult result = run.run(c.arguments, c.faults, c.variables);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString() << result.err.toStdString();
    if (c.out != "<any>") {
        EXPECT_EQ(result.out.toStdString(), c.out.toStdString());
    }
    if (c.err.startsWith("<prefix>")) {
        EXPECT_TRUE(result.err.startsWith(c.err.mid(8))) << result.err.toStdString();
    } else {
        EXPECT_EQ(result.err.toStdString(), c.err.toStdString());
    }
    EXPECT_EQ(run.partNumbersOf(c.design), c.devicesAfter);
    const QString designFolder = QFileInfo(run.designPath(c.design)).absolutePath();
    EXPECT_EQ(QFileInfo::exists(designFolder + "/" + c.generatedFolder + "/design_config.h"), c.generated);
    // Nothing lands beside the design that the run was not asked for.
    EXPECT_FALSE(QFileInfo::exists(run.designPath(":"))) << "code generated into ./:/";
    // Nor in the working folder, when the design lies below it.
    if (c.design.contains('/')) {
        const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        EXPECT_EQ(QDir(run.designFolder()).entryList(everything), QStringList{c.design.section('/', 0, 0)});
    }
    if (!c.settings.isEmpty()) {
        EXPECT_EQ(readWhole(settingsFile).toUtf8(), c.settings);
    }
    if (!c.loggedOnce.isEmpty()) {
        EXPECT_EQ(result.log.count(c.loggedOnce), 1) << result.log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(CliAcceptance, CliBuildRun, ::testing::ValuesIn(buildCases()),
                         [](const ::testing::TestParamInfo<BuildCase> &info) { return std::string(info.param.name); });

// A board manifest of one board that provides `provided` in its group and
// lists `versions` versions.
QByteArray boardManifestProviding(const QByteArray &provided, int versions)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<boards version=\"2.0\"><board><id>kit</id>"
                     "<board_uri>https://example.com/kit.git</board_uri><name>Kit</name><chips><mcu>M</mcu></chips>"
                     "<prov_capabilities>"
                     + provided + "</prov_capabilities><versions>";
    for (int i = 0; i < versions; ++i) {
        xml += "<version flow_version=\"2\"><num>1." + QByteArray::number(i) + "</num><commit>release-v1."
               + QByteArray::number(i) + ".0</commit></version>";
    }
    return xml + "</versions></board></boards>\n";
}

// `count` tokens "<prefix><i><suffix>", joined by ",".
QByteArray tokenList(int count, const QByteArray &prefix, const QByteArray &suffix = {})
{
    QByteArray tokens;
    for (int i = 0; i < count; ++i)
        tokens += (i ? "," : "") + prefix + QByteArray::number(i) + suffix;
    return tokens;
}

// A super-manifest in `folder` that lists `boards` and a middleware manifest
// whose device database, release-v1.0.0, comes from `deviceDbUri`; its path.
QString writeSuperManifest(const QString &folder, const QByteArray &boards, const QString &deviceDbUri)
{
    lvxtest::writeTextFile(folder + "/boards.xml", boards);
    lvxtest::writeTextFile(folder + "/middleware.xml",
                           "<?xml version=\"1.0\"?>\n<middleware version=\"2.0\"><middleware type=\"device_data\">"
                           "<name>DB</name><id>device-db</id><uri>"
                               + deviceDbUri.toHtmlEscaped().toUtf8()
                               + "</uri><versions>"
                                 "<version flow_version=\"2\"><num>1.0.0</num><commit>release-v1.0.0</commit></version>"
                                 "</versions></middleware></middleware>\n");
    lvxtest::writeTextFile(folder + "/super-manifest.xml",
                           "<?xml version=\"1.0\"?>\n<super-manifest version=\"2.0\">"
                           "<board-manifest-list><board-manifest><uri>boards.xml</uri></board-manifest>"
                           "</board-manifest-list><middleware-manifest-list><middleware-manifest>"
                           "<uri>middleware.xml</uri></middleware-manifest></middleware-manifest-list>"
                           "</super-manifest>\n");
    return folder + "/super-manifest.xml";
}

// Where a run keeps the device database of writeSuperManifest().
QString globalDeviceDb(const CliRun &run)
{
    return run.homeFolder() + "/.lumivex/global/device-db/release-v1.0.0";
}

struct ManifestCase
{
    const char *name;
    QByteArray boards; // the board manifest
    bool refused;      // for the capability tokens its items read
};

std::vector<ManifestCase> manifestCases()
{
    return {
        {"ThirtyThousandBracketedTokens", boardManifestProviding("[" + tokenList(30000, "c") + "]", 1), false},
        {"TenThousandInvalidTokens", boardManifestProviding(tokenList(10000, "", "c"), 1), false},
        {"HundredThousandBracketedTokens", boardManifestProviding("[" + tokenList(100000, "c") + "]", 1), true},
        {"HundredThousandInvalidTokens", boardManifestProviding(tokenList(100000, "", "c"), 1), true},
        // Every version reads its group's list again: two million tokens read.
        {"GroupTokensReadByEachOfManyVersions", boardManifestProviding(tokenList(10000, "c"), 200), true},
    };
}

class CliManifestRun : public CliAcceptance, public ::testing::WithParamInterface<ManifestCase>
{};

// Manifests from outside reach a run through the super-manifest override: the
// row's board manifest beside a middleware manifest that gives the device
// database the run uses. A long capability list is read once, its repeats
// dropped as it goes; what a manifest's items read past its budget refuses
// that manifest alone, by name and limit.
TEST_P(CliManifestRun, CapabilityListsEndWithinTheManifestsBudget)
{
    const ManifestCase &c = GetParam();
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    const QString folder = run.privateFolder("home") + "/manifests";
    writeSuperManifest(folder, c.boards, "https://example.com/device-db.git");
    // Fetched already: the run needs no network.
    lvxtest::writeTextFile(globalDeviceDb(run) + "/README", "device database\n");

    const RunResult result = run.run({"-b", "d.norda"}, {}, {"ZvRemoteManifestOverride=" + folder + "/super-manifest.xml"});
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString() << result.log.toStdString();
    EXPECT_EQ(result.log.count("[INF] Using DeviceDb 'DB release-v1.0.0' from the Manifest Database.\n"), 1)
        << result.log.toStdString();
    const QString refusal = "[CRT] " + QUrl::fromLocalFile(folder + "/boards.xml").toString()
                            + " is refused: It holds more capability tokens than the 32768 allowed.\n";
    EXPECT_EQ(result.log.count(refusal), c.refused ? 1 : 0) << result.log.toStdString();
    EXPECT_EQ(result.log.count(" is refused: "), c.refused ? 1 : 0) << result.log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(CliAcceptance, CliManifestRun, ::testing::ValuesIn(manifestCases()),
                         [](const ::testing::TestParamInfo<ManifestCase> &info) { return std::string(info.param.name); });

// The device database that a run's manifests name is fetched into the global
// folder before use. A fetch that fails ends the run with exit code 1 and
// its reason on standard error, and leaves nothing in the global folder:
// git's time limit on a server that holds the clone, a transport that would
// run a command.
TEST_F(CliAcceptance, AFailedAssetFetchEndsTheRunNamingItsReason)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/held/device-db.git/info/refs", {lvxtest::ScriptedResponse::ok({}).held()});
    struct Case
    {
        const char *name;
        QString uri;
        QString reason;
    };
    const Case cases[] = {
        {"git's time limit", server.url("/held/device-db.git").toString(),
         varentek::lvx::lvxqueryapi::gitJobTimedOutText(1500)},
        {"a transport that runs a command", "ext::sh -c true% /device-db.git", "refusing the git URL 'ext::"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run(*s_layout);
        run.writeDesign("d.norda", {"NR10-0200"});
        const QString superManifest = writeSuperManifest(run.privateFolder("home") + "/manifests",
                                                         boardManifestProviding("c1", 1), c.uri);
        const RunResult result = run.runServing({"--build", "d.norda"},
                                                {"ZvRemoteManifestOverride=" + superManifest, "LVX_GIT_TIMEOUT=1500",
                                                 "GIT_HTTP_LOW_SPEED_TIME=600"});
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString() << result.err.toStdString();
        // Standard error: the log's lines among the rest.
        EXPECT_TRUE((result.err + result.log).contains(c.reason))
            << result.err.toStdString() << result.log.toStdString();
        EXPECT_TRUE(QDir(globalDeviceDb(run) + "/..").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// A run ended by Ctrl-C while git clones the device database leaves nothing
// that the next run takes: that run fetches it again, whole, and takes away
// what the ended one left.
TEST_F(CliAcceptance, ARunAfterOneEndedInTheCloneFetchesAgain)
{
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.script("/held/device-db.git/info/refs", {lvxtest::ScriptedResponse::ok({}).held()});
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    const QString manifests = run.privateFolder("home") + "/manifests";
    const QStringList variables{"ZvRemoteManifestOverride=" + manifests + "/super-manifest.xml",
                                "GIT_HTTP_LOW_SPEED_TIME=600"};

    writeSuperManifest(manifests, boardManifestProviding("c1", 1), server.url("/held/device-db.git").toString());
    QProcess first;
    run.start(first, {"--build", "d.norda"}, {}, variables);
    first.closeWriteChannel();
    ASSERT_TRUE(lvxtest::waitUntil([&] {
        return server.requestCount("/held/device-db.git/info/refs") > 0 || first.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
    ::kill(pid_t(first.processId()), SIGINT);
    ASSERT_TRUE(lvxtest::waitUntil([&] { return first.state() == QProcess::NotRunning; }));

    lvxtest::GitRepoBuilder database(run.privateFolder("tmp") + "/src/device-db");
    database.writeFile("README", "device database\n");
    database.commit("first");
    database.tag("release-v1.0.0");
    const QString bare = run.privateFolder("tmp") + "/device-db.git";
    lvxtest::GitRepoBuilder::bareCloneOf(database.path(), bare);
    writeSuperManifest(manifests, boardManifestProviding("c1", 1), QUrl::fromLocalFile(bare).toString());
    const RunResult second = run.runServing({"--build", "d.norda"}, variables);
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString() << second.log.toStdString();
    EXPECT_TRUE(QFileInfo(globalDeviceDb(run) + "/README").isFile());
    EXPECT_EQ(QDir(globalDeviceDb(run) + "/..").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"release-v1.0.0"});
}

// A super-manifest whose server sends a byte now and then for ever: the run
// ends at the end of the rate rule's first window, by the rule's defaults
// (under 1 KiB in 60 s), long before the whole-time limits, naming the URL
// without its user info, while the drip still goes on.
TEST_F(CliAcceptance, ADrippingSuperManifestEndsTheRunNamingItsUrl)
{
    using namespace varentek::lvx::lvxqueryapi;
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Ten bytes a second: 600 in the window.
    server.script("/super-manifest.xml",
                  {lvxtest::ScriptedResponse::ok("<").dripForever(std::chrono::milliseconds(100))});
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    QUrl url = server.url("/super-manifest.xml");
    const QString shown = url.toString();
    url.setUserInfo("user:secret");

    // Empty: the defaults, whatever the test's own environment holds.
    const QStringList defaults{QString(downloadLowSpeedLimitVariable) + "=",
                               QString(downloadLowSpeedTimeVariable) + "=", QString(downloadDeadlineVariable) + "=",
                               QString(loadDownloadsDeadlineVariable) + "="};
    const RunResult result
        = run.runServing({"--build", "d.norda"}, QStringList{"ZvRemoteManifestOverride=" + url.toString()} + defaults,
                         int(defaultDownloadLowSpeedTimeSeconds * 1000) + lvxtest::eventWaitLimitMs);
    const QString everything = result.out + result.err + result.log;
    EXPECT_EQ(result.exitCode, 1) << everything.toStdString();
    EXPECT_EQ(server.dripsEnded(), 0);
    const QString rule = " bytes in 60 s, less than the 1024 bytes it must receive in that time (the rule is set by "
                         "LVX_DOWNLOAD_LOW_SPEED_LIMIT and LVX_DOWNLOAD_LOW_SPEED_TIME)";
    EXPECT_TRUE(everything.contains(QRegularExpression("Download of '" + QRegularExpression::escape(shown)
                                                       + "' received \\d+" + QRegularExpression::escape(rule))))
        << everything.toStdString();
    EXPECT_FALSE(everything.contains("secret")) << everything.toStdString();
}

// A gzip-encoded super-manifest that inflates past a manifest's size, at
// text's ratio or far past it: the run ends at once, naming the URL and the
// limit, however large the body would grow.
TEST_F(CliAcceptance, ACompressedSuperManifestPastAManifestsSizeEndsTheRunNamingTheLimit)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const qint64 budget = queryapi::OutsideDocumentLimits::manifest()[queryapi::OutsideCost::Bytes];
    struct Case
    {
        const char *name;
        QByteArray wire;
        QString reason; // "%url" stands for the URL
    };
    const Case cases[] = {
        {"as text compresses", lvxtest::gzipped(lvxtest::bodyDeflatingAbout(8 * budget, 40)),
         QStringLiteral("Download of '%url' exceeds the size limit of %1 bytes").arg(budget)},
        {"as blanks compress", lvxtest::gzipped(QByteArray(8 * budget, ' ')),
         "Download of '%url' inflates to more than 100 times its compressed size"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::LoopbackHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.script("/super-manifest.xml", {lvxtest::encodedResponse(c.wire)});
        CliRun run(*s_layout);
        run.writeDesign("d.norda", {"NR10-0200"});
        const QUrl url = server.url("/super-manifest.xml");
        const RunResult result = run.runServing({"--build", "d.norda"}, {"ZvRemoteManifestOverride=" + url.toString()});
        const QString everything = result.out + result.err + result.log;
        EXPECT_EQ(result.exitCode, 1) << everything.toStdString();
        QString reason = c.reason;
        reason.replace("%url", url.toString());
        EXPECT_TRUE(everything.contains(reason)) << everything.toStdString();
    }
}

// The process id of the server holding `design`, from its lock; 0 for none.
quint32 serverHolding(const QString &design)
{
    namespace client = norda::config_hw::client;
    const auto lock =
        client::readLockFile(client::designLockFilePath(design.toStdString()), std::chrono::milliseconds(0));
    return lock ? lock.value().pid : 0;
}

// The design the first run built, as someone changes it on disk afterwards:
// another device and a personality the first run never saw.
const QByteArray kEditedOnDisk = "<design formatVersion=\"2\">\n"
                                 "  <devices>\n"
                                 "    <device id=\"device0\" mpn=\"NR10-0100\" category=\"mcu\"/>\n"
                                 "  </devices>\n"
                                 "  <personalities>\n"
                                 "    <personality device=\"device0\" location=\"uart[0]\" template=\"uart-1.0\"/>\n"
                                 "  </personalities>\n"
                                 "</design>\n";

struct ChangedOnDiskCase
{
    const char *name;
    bool deleted; // else edited to kEditedOnDisk
    QStringList arguments; // of the second run
    int exitCode;
    QString err;
    QStringList devicesAfter; // empty: no design file afterwards
    QString codeHolds;        // in the second run's code; empty: it generated none
};

class CliDesignChangedOnDisk : public CliAcceptance, public ::testing::WithParamInterface<ChangedOnDiskCase>
{};

// The server stays up between runs; the second run joins it and still works
// on the design as it is on disk now, never on what the first run read.
TEST_P(CliDesignChangedOnDisk, SecondRunFollowsTheFile)
{
    const ChangedOnDiskCase &c = GetParam();
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    const RunResult first = run.run({"-b", "d.norda", "-l", "<LIB>"});
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    const quint32 server = serverHolding(run.designPath("d.norda"));
    ASSERT_NE(server, 0u);
    ASSERT_TRUE(QDir(run.designPath("GeneratedSource")).removeRecursively());

    if (c.deleted) {
        ASSERT_TRUE(QFile::remove(run.designPath("d.norda")));
        // Without a client, a server gives up a design whose file is gone.
        const QString lock = run.designPath("d.norda.lock");
        ASSERT_TRUE(lvxtest::waitUntil([&lock] { return !QFileInfo::exists(lock); }));
    } else
        lvxtest::writeTextFile(run.designPath("d.norda"), kEditedOnDisk);
    const RunResult second = run.run(c.arguments);
    EXPECT_EQ(second.exitCode, c.exitCode) << second.out.toStdString() << second.err.toStdString();
    EXPECT_EQ(second.err.toStdString(), c.err.toStdString());
    if (!c.deleted) {
        EXPECT_EQ(serverHolding(run.designPath("d.norda")), server) << "the second run started a server of its own";
    }

    EXPECT_EQ(run.partNumbersOf("d.norda"), c.devicesAfter);
    if (!c.devicesAfter.isEmpty() && !c.deleted) {
        // What was edited on disk is kept by a save, not written over.
        EXPECT_TRUE(readWhole(run.designPath("d.norda")).contains("location=\"uart[0]\""));
    }
    const QString code = readWhole(run.designPath("GeneratedSource/design_config.c"));
    if (c.codeHolds.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(run.designPath("GeneratedSource"))) << code.toStdString();
    } else {
        EXPECT_TRUE(code.contains(c.codeHolds)) << code.toStdString();
        EXPECT_EQ(code.contains("\"uart[0]\""), !c.deleted) << code.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CliAcceptance, CliDesignChangedOnDisk,
    ::testing::Values(
        ChangedOnDiskCase{"EditedThenBuilt", false, {"-b", "d.norda", "-l", "<LIB>"}, 0, "", {"NR10-0100"},
                          "\"NR10-0100\""},
        ChangedOnDiskCase{"EditedThenDevicesSet", false,
                          {"-b", "d.norda", "-d", "NR10-0100,NR20-RADIO", "-l", "<LIB>"}, 0, "",
                          {"NR10-0100", "NR20-RADIO"}, "\"NR20-RADIO\""},
        ChangedOnDiskCase{"EditedThenUpdated", false, {"-b", "d.norda", "-u", "-l", "<LIB>"}, 0, "", {"NR10-0100"},
                          "\"NR10-0100\""},
        ChangedOnDiskCase{"DeletedThenBuilt", true, {"-b", "d.norda", "-l", "<LIB>"}, 1,
                          "ERROR: Failed to load 'd.norda'.\n", {}, ""},
        // A new design at the path of the deleted one: nothing of the old.
        ChangedOnDiskCase{"DeletedThenCreated", true, {"-b", "d.norda", "-d", "NR10-0100", "-l", "<LIB>"}, 0, "",
                          {"NR10-0100"}, "\"NR10-0100\""}),
    [](const ::testing::TestParamInfo<ChangedOnDiskCase> &info) { return std::string(info.param.name); });

// A build while another client of the same server holds the edit
// permission with unsaved edits: the build's code comes from the saved
// design, and the editor's edits and its later save survive the build.
TEST_F(CliAcceptance, BuildLeavesAnotherClientsEditsAlone)
{
    namespace client = norda::config_hw::client;
    namespace rpc = norda::config_hw::rpcapi;
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    ASSERT_EQ(run.run({"-b", "d.norda", "-l", "<LIB>"}).exitCode, 0);
    const quint32 server = serverHolding(run.designPath("d.norda"));
    ASSERT_NE(server, 0u);

    // The editor joins the same server, as the run's environment finds it.
    lvxtest::ScopedEnvironment environment;
    environment.set("HOME", run.privateFolder("home"));
    environment.set("TMPDIR", run.privateFolder("tmp"));
    environment.set("XDG_RUNTIME_DIR", run.privateFolder("run"));
    client::ConnectOptions waits;
    waits.connect = waits.launch = std::chrono::milliseconds(lvxtest::eventWaitLimitMs);
    client::ServerConnectionResult editor = client::HardwareConfigClientError{};
    client::connectByToolsDir(editor, "editor", s_layout->toolsDir.toStdString(), 4,
                              run.designPath("d.norda").toStdString(), {}, false, {}, nullptr, waits);
    ASSERT_TRUE(editor) << editor.error().fullText();
    ASSERT_EQ(serverHolding(run.designPath("d.norda")), server);
    rpc::Response response;
    editor.value()->acquireEditPermission(response);
    ASSERT_EQ(response.type, rpc::ResponseType::OK) << response.message;
    editor.value()->setDevices(response, {"NR10-0100", "NR20-RADIO"});
    ASSERT_EQ(response.type, rpc::ResponseType::OK) << response.message;

    ASSERT_TRUE(QDir(run.designPath("GeneratedSource")).removeRecursively());
    const RunResult build = run.run({"-b", "d.norda", "-l", "<LIB>"});
    EXPECT_EQ(build.exitCode, 0) << build.out.toStdString() << build.err.toStdString();
    EXPECT_EQ(serverHolding(run.designPath("d.norda")), server);
    const QString code = readWhole(run.designPath("GeneratedSource/design_config.c"));
    EXPECT_TRUE(code.contains("\"NR10-0200\"")) << code.toStdString();
    EXPECT_FALSE(code.contains("\"NR20-RADIO\"")) << code.toStdString();

    EXPECT_TRUE(editor.value()->isFileModified());
    std::vector<rpc::DeviceDesc> devices;
    editor.value()->getDevices(devices);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].mpn, "NR20-RADIO");
    editor.value()->saveFile(response, false);
    EXPECT_EQ(response.type, rpc::ResponseType::OK) << response.message;
    EXPECT_EQ(run.partNumbersOf("d.norda"), (QStringList{"NR10-0100", "NR20-RADIO"}));
}

// The graphical host of a window in this process, with the run's folders:
// the window's design-file manager and the run share one server.
class WindowHost
{
public:
    WindowHost(const CliRun &run, const CliLayout &layout)
        : m_environment(run),
          m_binding({"prog", "@TEST_TOOLS_DIR=" + layout.toolsDir, "--library", layout.library})
    {}

private:
    struct RunEnvironment
    {
        explicit RunEnvironment(const CliRun &run)
        {
            scoped.set("HOME", run.privateFolder("home"));
            scoped.set("TMPDIR", run.privateFolder("tmp"));
            scoped.set("XDG_RUNTIME_DIR", run.privateFolder("run"));
            scoped.set("XDG_CACHE_HOME", run.privateFolder("home") + "/.cache");
            scoped.set("LVX_STANDIN_IDLE_MS", QString::number(lvxtest::eventWaitLimitMs));
            for (const char *name : {"LVX_STANDIN_FAULTS", "LVX_DEVICE_LIBRARY_PATHS", "ZV_TOOLS_PATHS"})
                scoped.unset(name);
        }
        lvxtest::ScopedEnvironment scoped;
    };
    // Opening makes the design's folder current; the next test starts where this one did.
    struct RestoredCurrentFolder
    {
        QString path = QDir::currentPath();
        ~RestoredCurrentFolder() { QDir::setCurrent(path); }
    };

    RunEnvironment m_environment;
    RestoredCurrentFolder m_restoredCurrentFolder;
    lvxtest::ScopedBinding m_binding;
};

// The graphical host's design-file manager, made as the window makes it
// (it never asks for the edit permission), holds unsaved edits while a
// command line runs on the same server: the run neither reads, generates,
// changes, saves nor discards them, and fails where it would change the
// design. The window's later save writes its edits.
struct WindowEditsCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    QString err;
    QString outHolds; // the reason the run was told, on its standard output
    bool generated;   // from the design file
};

class CliBesideAWindowsEdits : public CliAcceptance, public ::testing::WithParamInterface<WindowEditsCase>
{};

TEST_P(CliBesideAWindowsEdits, TheFileDecidesAndTheEditsSurvive)
{
    using norda::config_toolkit::ZvDesignFileManager;
    const WindowEditsCase &c = GetParam();
    const QStringList saved{"NR10-0200"};
    const QStringList edits{"NR10-0100", "NR20-RADIO"};
    const auto partNumbersOf = [](ZvDesignFileManager &manager) {
        QStringList parts;
        for (const auto &device : manager.selectedDevices())
            parts.append(device.partNumber);
        return parts;
    };
    CliRun run(*s_layout);
    run.writeDesign("d.norda", saved);
    const WindowHost host(run, *s_layout);
    auto window = std::make_unique<ZvDesignFileManager>();
    ASSERT_TRUE(window->openFile(run.designPath("d.norda")));
    ASSERT_TRUE(window->setSelectedDevices(nullptr, edits).isSuccess());
    ASSERT_TRUE(window->isModified());

    const RunResult result = run.run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString() << result.err.toStdString();
    EXPECT_EQ(result.err, c.err) << result.out.toStdString();
    EXPECT_TRUE(result.out.contains(c.outHolds)) << result.out.toStdString();
    const QString code = readWhole(run.designPath("GeneratedSource/design_config.c"));
    EXPECT_EQ(!code.isEmpty(), c.generated) << code.toStdString();
    EXPECT_FALSE(code.contains("\"NR20-RADIO\"")) << code.toStdString();
    EXPECT_EQ(run.partNumbersOf("d.norda"), saved);

    EXPECT_EQ(partNumbersOf(*window), edits);
    EXPECT_TRUE(window->isModified());
    EXPECT_TRUE(window->save(false));
    EXPECT_EQ(run.partNumbersOf("d.norda"), edits);
    EXPECT_TRUE(window->closeFile(true, true));
}

const QString kRefusedToEdit = "ERROR: Failed to load 'd.norda'.\n";
const QString kHeldByTheWindow = "Another client holds the edit permission for this design.";

INSTANTIATE_TEST_SUITE_P(
    CliAcceptance, CliBesideAWindowsEdits,
    ::testing::Values(
        WindowEditsCase{"Build", {"-b", "d.norda", "-l", "<LIB>"}, 0, "", "", true},
        WindowEditsCase{"Update", {"-b", "d.norda", "-u", "-l", "<LIB>"}, 1, kRefusedToEdit, kHeldByTheWindow, false},
        WindowEditsCase{"SetDevice", {"-b", "d.norda", "-d", "NR10-0100", "-l", "<LIB>"}, 1, kRefusedToEdit,
                        kHeldByTheWindow, false},
        WindowEditsCase{"SetDeviceReadonly", {"-b", "d.norda", "--readonly", "-d", "NR10-0100", "-l", "<LIB>"}, 1,
                        kRefusedToEdit, kHeldByTheWindow, false},
        WindowEditsCase{"CheckMatchingTheEditsFails",
                        {"-b", "d.norda", "--check-mpn-list", "NR10-0100,NR20-RADIO", "-l", "<LIB>"}, 1,
                        kInconsistent + "Current Devices: NR10-0200\nExpected Devices: NR10-0100, NR20-RADIO\n", "",
                        false},
        WindowEditsCase{"CheckMatchingTheFilePasses", {"-b", "d.norda", "--check-mpn-list", "NR10-0200", "-l", "<LIB>"},
                        0, "", "", true}),
    [](const ::testing::TestParamInfo<WindowEditsCase> &info) { return std::string(info.param.name); });

// A window that undoes its edits back to the saved design asked the server
// for the edit permission to undo them (as every window does, made with
// undo on); its discard at the saved design gives the permission back, and
// a command line that changes the design runs as beside no window at all.
struct AfterWindowUndoCase
{
    const char *name;
    QStringList arguments;
    QStringList partNumbers; // the design file's after the run
};

class CliAfterAWindowUndidItsEdits : public CliAcceptance, public ::testing::WithParamInterface<AfterWindowUndoCase>
{};

TEST_P(CliAfterAWindowUndidItsEdits, ChangesTheDesign)
{
    using norda::config_toolkit::ZvDesignFileManager;
    const AfterWindowUndoCase &c = GetParam();
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    const WindowHost host(run, *s_layout);
    auto window = std::make_unique<ZvDesignFileManager>();
    window->enableUndo();
    ASSERT_TRUE(window->openFile(run.designPath("d.norda")));
    ASSERT_TRUE(window->setSelectedDevices(nullptr, {"NR10-0100", "NR20-RADIO"}).isSuccess());
    ASSERT_TRUE(window->isModified());
    window->trampolineUndo(); // what the window's Undo action runs
    ASSERT_FALSE(window->isModified());

    const RunResult result = run.run(c.arguments);
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
    EXPECT_EQ(result.err, "") << result.out.toStdString();
    EXPECT_EQ(run.partNumbersOf("d.norda"), c.partNumbers);
    EXPECT_TRUE(window->closeFile(true, true));
}

INSTANTIATE_TEST_SUITE_P(
    CliAcceptance, CliAfterAWindowUndidItsEdits,
    ::testing::Values(AfterWindowUndoCase{"SetDevice", {"-b", "d.norda", "-d", "NR10-0100", "-l", "<LIB>"},
                                          {"NR10-0100"}},
                      AfterWindowUndoCase{"Update", {"-b", "d.norda", "-u", "-l", "<LIB>"}, {"NR10-0200"}}),
    [](const ::testing::TestParamInfo<AfterWindowUndoCase> &info) { return std::string(info.param.name); });

// The ways the design of a window that saved its edit changes under it.
enum class ChangeUnderAWindow { None, OnDiskThenBuilt, SetByCommandLine, SavedBySecondWindow };

struct ChangeUnderAWindowCase
{
    const char *name;
    ChangeUnderAWindow change;
    bool pollFirst; // the window reads its server messages before its Undo
    QStringList partNumbers; // the design file's after the window's Undo and Save
};

class CliChangesUnderAWindow : public CliAcceptance, public ::testing::WithParamInterface<ChangeUnderAWindowCase>
{};

// The window (made as the window makes it, with undo on) edits and saves;
// then the design changes under it. Its Undo, whether or not its poll has
// read of the change yet, never puts back what the change replaced, and its
// Save keeps the other change. With no other change, Undo goes back past the
// window's own save, and the Save writes that.
TEST_P(CliChangesUnderAWindow, UndoNeverRevertsTheOtherChange)
{
    using norda::config_toolkit::ZvDesignFileManager;
    const ChangeUnderAWindowCase &c = GetParam();
    const QStringList windowEdit{"NR10-0100", "NR20-RADIO"};
    const auto partNumbersOf = [](ZvDesignFileManager &manager) {
        QStringList parts;
        for (const auto &device : manager.selectedDevices())
            parts.append(device.partNumber);
        return parts;
    };
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    const WindowHost host(run, *s_layout);
    auto window = std::make_unique<ZvDesignFileManager>();
    window->enableUndo();
    ASSERT_TRUE(window->openFile(run.designPath("d.norda")));
    // The window polls when the test says so.
    for (QTimer *timer : window->findChildren<QTimer *>())
        timer->stop();
    ASSERT_TRUE(window->setSelectedDevices(nullptr, windowEdit).isSuccess());
    ASSERT_TRUE(window->save(false));
    ASSERT_EQ(run.partNumbersOf("d.norda"), windowEdit);

    switch (c.change) {
    case ChangeUnderAWindow::None:
        break;
    case ChangeUnderAWindow::OnDiskThenBuilt: {
        run.writeDesign("d.norda", {"NR10-0100"}); // a pull, say
        const RunResult build = run.run({"-b", "d.norda", "-l", "<LIB>"});
        ASSERT_EQ(build.exitCode, 0) << build.out.toStdString() << build.err.toStdString();
        break;
    }
    case ChangeUnderAWindow::SetByCommandLine: {
        const RunResult set = run.run({"-b", "d.norda", "-d", "NR10-0100", "-l", "<LIB>"});
        ASSERT_EQ(set.exitCode, 0) << set.out.toStdString() << set.err.toStdString();
        break;
    }
    case ChangeUnderAWindow::SavedBySecondWindow: {
        ZvDesignFileManager second;
        second.enableUndo();
        ASSERT_TRUE(second.openFile(run.designPath("d.norda")));
        ASSERT_TRUE(second.setSelectedDevices(nullptr, {"NR10-0100"}).isSuccess());
        ASSERT_TRUE(second.save(false));
        ASSERT_TRUE(second.closeFile(true, true));
        break;
    }
    }
    if (c.change != ChangeUnderAWindow::None) {
        ASSERT_EQ(run.partNumbersOf("d.norda"), c.partNumbers);
    }

    if (c.pollFirst)
        window->pollServerMessages();
    // The window's Undo action is enabled only while there is a step.
    const bool canUndo = window->undoStack()->canUndo();
    EXPECT_EQ(canUndo, !c.pollFirst || c.change == ChangeUnderAWindow::None);
    if (canUndo)
        window->trampolineUndo();
    EXPECT_FALSE(window->undoStack()->canUndo());
    EXPECT_EQ(window->isModified(), c.change == ChangeUnderAWindow::None);
    EXPECT_EQ(partNumbersOf(*window), c.partNumbers);

    EXPECT_TRUE(window->save(false));
    EXPECT_EQ(run.partNumbersOf("d.norda"), c.partNumbers);
    EXPECT_TRUE(window->closeFile(true, true));
}

const QStringList kChangedUnderTheWindow{"NR10-0100"};

INSTANTIATE_TEST_SUITE_P(
    CliAcceptance, CliChangesUnderAWindow,
    ::testing::Values(
        ChangeUnderAWindowCase{"NoOtherChange", ChangeUnderAWindow::None, false, {"NR10-0200"}},
        ChangeUnderAWindowCase{"NoOtherChangePolled", ChangeUnderAWindow::None, true, {"NR10-0200"}},
        ChangeUnderAWindowCase{"OnDiskThenBuilt", ChangeUnderAWindow::OnDiskThenBuilt, false, kChangedUnderTheWindow},
        ChangeUnderAWindowCase{"OnDiskThenBuiltPolled", ChangeUnderAWindow::OnDiskThenBuilt, true,
                               kChangedUnderTheWindow},
        ChangeUnderAWindowCase{"SetByCommandLine", ChangeUnderAWindow::SetByCommandLine, false,
                               kChangedUnderTheWindow},
        ChangeUnderAWindowCase{"SetByCommandLinePolled", ChangeUnderAWindow::SetByCommandLine, true,
                               kChangedUnderTheWindow},
        ChangeUnderAWindowCase{"SavedBySecondWindow", ChangeUnderAWindow::SavedBySecondWindow, false,
                               kChangedUnderTheWindow},
        ChangeUnderAWindowCase{"SavedBySecondWindowPolled", ChangeUnderAWindow::SavedBySecondWindow, true,
                               kChangedUnderTheWindow}),
    [](const ::testing::TestParamInfo<ChangeUnderAWindowCase> &info) { return std::string(info.param.name); });

// The program's help text, from one run per layout.
const QString &helpText(const CliLayout &layout)
{
    if (layout.help.isEmpty())
        layout.help = CliRun(layout).run({"--help"}).out;
    return layout.help;
}

// Designs at the reader's limits changed by `-d`: a change the server could
// not save and read back is refused, the run ends with its message naming
// the file and the limit, and the file keeps its bytes; the design as it
// is still builds.
TEST_F(CliAcceptance, ADeviceChangePastTheReadersLimitsIsRefused)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const qint64 cap = std::min(queryapi::OutsideDocumentLimits::standard()[queryapi::OutsideCost::Bytes],
                                queryapi::readcaps::designDocument);
    const auto paddedTo = [](qint64 bytes) {
        // As the server writes it: indented, one parameter per line.
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<design formatVersion=\"2\">\n  <devices>\n"
                          "    <device id=\"device0\" mpn=\"NR10-0200\" category=\"mcu\"/>\n  </devices>\n"
                          "  <personalities>\n    <personality device=\"device0\" location=\"uart[0]\" "
                          "template=\"uart-1.0\">\n";
        const QByteArray end = "    </personality>\n  </personalities>\n</design>\n";
        for (int i = 0; text.size() + end.size() < bytes; ++i) {
            const QByteArray head = "      <param id=\"p" + QByteArray::number(i) + "\" value=\"";
            const qint64 room = bytes - text.size() - end.size() - head.size() - 4;
            text += head + QByteArray(std::clamp<qint64>(room, 0, 1'000'000), 'x') + "\"/>\n";
        }
        return text + end;
    };
    QByteArray compact = "<design formatVersion=\"2\"><devices><device id=\"device0\" mpn=\"NR10-0200\" "
                         "category=\"mcu\"/></devices><personalities><personality device=\"device0\" "
                         "location=\"uart[0]\" template=\"uart-1.0\">";
    for (qint64 i = 0; compact.size() < cap / 3; ++i)
        compact += "<param id=\"p" + QByteArray::number(i) + "\" value=\"" + QByteArray(100'000, '>') + "\"/>";
    compact += "</personality></personalities></design>";
    struct Case
    {
        const char *what;
        QByteArray design;
    };
    const Case cases[] = {{"written 40 bytes under the cap", paddedTo(cap - 40)},
                          {"compact, '>' in its values", compact}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CliRun run(*s_layout);
        lvxtest::writeTextFile(run.designPath("d.norda"), c.design);

        const RunResult changed = run.run({"-b", "d.norda", "-d", "NR10-0200,NR20-RADIO", "-s", "-l", "<LIB>"});

        EXPECT_EQ(changed.exitCode, 1) << changed.out.toStdString() << changed.err.toStdString();
        EXPECT_TRUE(changed.err.contains(run.designPath("d.norda")) && changed.err.contains(
                        QStringLiteral(" than the %1 allowed").arg(cap)))
            << changed.err.toStdString();
        EXPECT_TRUE(readWhole(run.designPath("d.norda")).toUtf8() == c.design);
        const RunResult built = run.run({"-b", "d.norda", "-l", "<LIB>"});
        EXPECT_EQ(built.exitCode, 0) << built.out.toStdString() << built.err.toStdString();
    }
}

// The bytes of every file of `folder`, hidden ones too, by name.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// A server killed at each step of a save that cannot exchange two names in
// one rename (NFS), then the next run: a build and a device change each
// open the design, put back where the kill left it hidden; where more than
// one hidden copy stands, the run refuses naming each. Never "not found",
// and nothing a kill left is lost.
TEST_F(CliAcceptance, ARunAfterASaveKilledAtAnyStepFindsTheDesign)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    struct Case
    {
        const char *what;
        QStringList arguments;
        QStringList devices; // the devices the run sets; none: the design keeps its own
        bool secondHiddenCopy = false; // where the design stands hidden, another copy of it beside
    };
    const Case cases[] = {
        {"a build", {"-b", "d.norda", "-l", "<LIB>"}, {}},
        {"a device change", {"-b", "d.norda", "-d", "NR10-0200,NR20-RADIO", "-s", "-l", "<LIB>"},
         {"NR10-0200", "NR20-RADIO"}},
        {"a build beside two hidden copies", {"-b", "d.norda", "-l", "<LIB>"}, {}, true},
    };
    int designsFoundHidden = 0;
    bool reached = true;
    for (int step = 1; reached; ++step) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " after a save killed at step " << step);
            CliRun run(*s_layout);
            run.writeDesign("d.norda", {"NR10-0200"});
            const QString path = run.designPath("d.norda");
            reached = lvxtest::diesOfSigkill([&] {
                queryapi::OutsideTree::setRenameFlagsRefusedForTesting(true);
                lvx::standin::HeldDesignFile file(path);
                const lvx::standin::Result<lvx::standin::DesignModel> read = file.read();
                if (!read.ok())
                    return;
                lvx::standin::DesignModel changed = read.value();
                changed.replaceDevices({"NR20-RADIO"});
                int steps = 0;
                file.write(changed, [&] {
                    queryapi::OutsideTree::setStepHookForTesting([&](const QString &) {
                        if (++steps == step)
                            std::raise(SIGKILL);
                        return 0;
                    });
                });
            });
            if (!reached)
                break;
            const QStringList hidden =
                QDir(run.designFolder()).entryList({".d.norda.replaced-*"}, QDir::Files | QDir::Hidden);
            const bool onlyHidden = !QFileInfo::exists(path) && !hidden.isEmpty();
            if (c.secondHiddenCopy) {
                if (!onlyHidden)
                    continue;
                ASSERT_TRUE(QFile::copy(run.designPath(hidden.first()), run.designPath(".d.norda.replaced-0")));
            }
            designsFoundHidden += onlyHidden ? 1 : 0;
            const QMap<QString, QByteArray> killed = filesIn(run.designFolder());
            const QString designBefore = onlyHidden ? hidden.first() : QStringLiteral("d.norda");
            const QStringList devicesBefore = run.partNumbersOf(designBefore);

            const RunResult after = run.run(c.arguments);

            const QString output = after.out + after.err;
            EXPECT_FALSE(output.contains("not found")) << output.toStdString();
            const QMap<QString, QByteArray> now = filesIn(run.designFolder());
            if (c.secondHiddenCopy) {
                EXPECT_EQ(after.exitCode, 1) << output.toStdString();
                for (const QString &name : {hidden.first(), QStringLiteral(".d.norda.replaced-0")}) {
                    EXPECT_TRUE(output.contains(run.designPath(name))) << output.toStdString();
                    EXPECT_TRUE(now.value(name) == killed.value(name)) << name.toStdString();
                }
                EXPECT_FALSE(QFileInfo::exists(path));
                continue;
            }
            EXPECT_EQ(after.exitCode, 0) << output.toStdString();
            EXPECT_EQ(run.partNumbersOf("d.norda"), c.devices.isEmpty() ? devicesBefore : c.devices);
            // What the kill left hidden stays, unless it was the design: then
            // it is back at its name, as it was unless the run changed it.
            for (const QString &name : hidden) {
                if (name != designBefore)
                    EXPECT_TRUE(now.value(name) == killed.value(name)) << name.toStdString();
                else if (c.devices.isEmpty())
                    EXPECT_TRUE(now.value("d.norda") == killed.value(name)) << name.toStdString();
            }
        }
    }
    EXPECT_GT(designsFoundHidden, 0);
}

TEST_F(CliAcceptance, HelpListsTheOptions)
{
    const QString &help = helpText(*s_layout);
    ASSERT_TRUE(help.contains("--set-device <mpn-list>"));
    EXPECT_TRUE(help.contains("--library <library>"));
    EXPECT_FALSE(help.contains("app-dir"));
}

struct EarlyCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    QString out;
    QString err;
    // Set: the error is the help and a line saying that these options need --build.
    const char *needsBuild = nullptr;
};

class CliEarlyRefusal : public CliAcceptance, public ::testing::WithParamInterface<EarlyCase>
{};

// Runs that end before anything is opened: no server, no lock, no code.
TEST_P(CliEarlyRefusal, OpensNothing)
{
    const EarlyCase &c = GetParam();
    const QString err = c.needsBuild ? helpText(*s_layout) + "\nThe 'b/build' option must be provided when '"
                                           + c.needsBuild + "' is provided.\n"
                                     : c.err;
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    const RunResult result = run.run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out.toStdString(), c.out.toStdString());
    EXPECT_EQ(result.err.toStdString(), err.toStdString());
    EXPECT_FALSE(QFileInfo::exists(run.designPath("d.norda.lock")));
    EXPECT_FALSE(QFileInfo::exists(run.designPath("GeneratedSource")));
    EXPECT_EQ(run.partNumbersOf("d.norda"), QStringList{"NR10-0200"});
    EXPECT_FALSE(QFileInfo::exists(run.serverLog())) << "a server was started";
}

INSTANTIATE_TEST_SUITE_P(
    CliAcceptance, CliEarlyRefusal,
    ::testing::Values(
        EarlyCase{"Version", {"--version"}, 0, "Configurator backend CLI 5.50.0.1\n", ""},
        EarlyCase{"UpdateWithoutBuild", {"--update"}, 1, "", "", "u/update"},
        EarlyCase{"SetDeviceWithAnEmptyBuild", {"--build", "", "-d", "NR10-0100"}, 1, "", "", "d/set-device"},
        EarlyCase{"CheckBeforeTheLaterRules", {"-u", "--check-mpn-list", "A"}, 1, "", "", "u/update"},
        EarlyCase{"CheckMcu", {"--check-mcu", "A", "--check-mpn-list", "B"}, 1, "", "", "check-mcu"},
        EarlyCase{"CheckCoprocessors", {"--check-coprocessors", "A"}, 1, "", "", "check-coprocessors"},
        EarlyCase{"CheckMpnList", {"--check-mpn-list", "A"}, 1, "", "", "check-mpn-list"},
        EarlyCase{"ValueMissingAtTheEnd", {"-b", "d.norda", "--set-device"}, 1, "",
                  "Missing value after '--set-device'.\n"},
        EarlyCase{"ShortOptionMissingItsValue", {"-b", "d.norda", "-s", "-d"}, 1, "", "Missing value after '-d'.\n"},
        EarlyCase{"FlagsWithoutBuildDoNothing", {"--skip-build", "-r", "-f", "--verbose", "-o", "x"}, 0, "", ""},
        // A design named without --build, or after a misspelt one, is not opened.
        EarlyCase{"PositionalArgumentIsIgnored", {"d.norda", "-l", "<LIB>"}, 0, "", ""},
        EarlyCase{"MisspeltBuildIsIgnored", {"--biuld", "d.norda", "-l", "<LIB>"}, 0, "",
                  "Unknown option 'biuld'.\nExpected 0 positional argument(s), received 1\n"},
        // The option appeared before under its other name, with a value.
        EarlyCase{"BuildMissingItsValueAfterItsShortName", {"-b", "d.norda", "-d", "NR10-0100", "--build"}, 1, "",
                  "Missing value after '--build'.\n"},
        EarlyCase{"SetDeviceMissingItsValueAfterItsShortName",
                  {"-b", "d.norda", "-d", "NR10-0100", "-u", "--set-device"}, 1, "",
                  "Missing value after '--set-device'.\n"},
        EarlyCase{"MissingValueInAShortGroup", {"--x", "--build", "d.norda", "-d", "NR10-0100", "-,-rb"}, 1, "",
                  "Missing value after '-,-rb'.\n"},
        // Paths that the server's lock or its library list would split in two.
        // The command line is logged first, line by line: no bare line reaches
        // the error stream but the refusal's.
        EarlyCase{"DesignNameWithALineBreak", {"-b", "d\nERROR: x.norda", "-l", "<LIB>"}, 1, "",
                  "The design path 'd\\nERROR: x.norda' holds a line break: give the design a name without one.\n"},
        EarlyCase{"DesignFolderWithACarriageReturn", {"-b", "sub\r/d.norda", "-s", "-l", "<LIB>"}, 1, "",
                  "The design path 'sub\\r/d.norda' holds a line break: give the design a name without one.\n"},
        EarlyCase{"LibraryPathWithASemicolon", {"-b", "d.norda", "-l", "<LIB>,lib;x/devicesupport.xml"}, 1, "",
                  "The library path 'lib;x/devicesupport.xml'" + kUnlistable},
        EarlyCase{"LibraryPathWithALineBreak", {"-b", "d.norda", "--library=li\nb/devicesupport.xml"}, 1, "",
                  "The library path 'li\\nb/devicesupport.xml'" + kUnlistable},
        // The parser's own messages name an argument as typed.
        EarlyCase{"UnknownOptionWithALineBreak", {"--bo\nERROR: Code generation failed.", "--x\ry"}, 0, "",
                  "Unknown options: bo\\nERROR: Code generation failed., x\\ry.\n"},
        EarlyCase{"ShortGroupMissingItsValueWithALineBreak", {"-b", "d.norda", "-s\nERROR: b"}, 1, "",
                  "Missing value after '-s\\nERROR: b'.\n"}),
    [](const ::testing::TestParamInfo<EarlyCase> &info) { return std::string(info.param.name); });

// A server that cannot start is named with the reason: checked before the
// start where the client can tell (no socket path fits in the pipe folder),
// else read from the server's log (its own pipe's name does not fit).
TEST_F(CliAcceptance, AServerThatCannotStartIsNamedWithTheReason)
{
    struct Case
    {
        const char *name;
        qsizetype pipeFolderSize; // "<XDG_RUNTIME_DIR>/lvx-pipes"
        QString reason;
        bool serverStarted;
    };
    const Case cases[] = {
        {"no socket path fits", 120, "The pipe folder \"%1\" leaves no room for a pipe", false},
        {"the server's pipe name does not fit", 100, "code 1: ", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run(*s_layout);
        run.writeDesign("d.norda", {"NR10-0200"});
        QTemporaryDir root;
        const QString start = root.path() + "/r";
        const QString runtime = start + QString(c.pipeFolderSize - start.size() - int(qstrlen("/lvx-pipes")), 'r');
        ASSERT_TRUE(QDir().mkpath(runtime));
        const QString pipeFolder = runtime + "/lvx-pipes";
        ASSERT_EQ(pipeFolder.size(), c.pipeFolderSize);

        const RunResult result = run.run({"-b", "d.norda", "-l", "<LIB>"}, {}, {"XDG_RUNTIME_DIR=" + runtime});
        EXPECT_EQ(result.exitCode, 1);
        const QString failed = "ERROR: Error loading file. 'tesserad' failed to start. " + c.reason.arg(pipeFolder);
        EXPECT_TRUE(result.out.startsWith(failed)) << result.out.toStdString();
        if (c.serverStarted) {
            EXPECT_TRUE(result.out.contains("gives a socket path that is too long")) << result.out.toStdString();
        }
        EXPECT_EQ(result.err.toStdString(), "ERROR: Failed to load 'd.norda'.\n");
        EXPECT_EQ(QFileInfo::exists(run.serverLog()), c.serverStarted);
        EXPECT_FALSE(QFileInfo::exists(run.designPath("d.norda.lock")));
        EXPECT_FALSE(QFileInfo::exists(run.designPath("GeneratedSource")));
    }
}

// A pid that no process has: one of a child that has ended and been reaped.
quint32 endedProcessId()
{
    QProcess process;
    process.start("true", {});
    process.waitForStarted(lvxtest::eventWaitLimitMs);
    const quint32 pid = quint32(process.processId());
    process.waitForFinished(lvxtest::eventWaitLimitMs);
    return pid;
}

TEST_F(CliAcceptance, DesignLocks)
{
    namespace client = norda::config_hw::client;
    const std::string thisHost = QHostInfo::localHostName().toStdString();
    const std::string user = qEnvironmentVariable("USER", "user").toStdString();
    struct Case
    {
        const char *name;
        std::string host;
        quint32 pid;
        int exitCode;
        bool lockKept;
        std::optional<std::string> lockUser = std::nullopt; // none: this user
        QString out = "<any>";
    };
    const quint32 ended = endedProcessId();
    const quint32 live = quint32(QCoreApplication::applicationPid());
    // Stands for the server of another design, started by the row's own run.
    constexpr quint32 otherDesignsServer = 0;
    const Case cases[] = {
        {"foreign host", "other-host.invalid", 4242, 1, true},
        // Its server listens in that user's pipe folder: refused at once, naming the holder.
        {"another user on this host", thisHost, live, 1, true, "bob",
         "ERROR: Error loading file. The design file was locked by another user. The file is locked by user "
         "\"bob\" on \"" + QString::fromStdString(thisHost) + "\" [d.norda]\n\n"},
        {"stale on this host", thisHost, ended, 0, false},
        // A kept lock says whose it is.
        {"foreign host and user", "far-host.invalid", 4242, 1, true, "bob",
         "ERROR: The design is locked by user 'bob' on host 'far-host.invalid'.[The design was not changed.]\n\n"},
        {"foreign host, no user", "far-host.invalid", 4242, 1, true, "",
         "ERROR: The design is locked on host 'far-host.invalid'.[The design was not changed.]\n\n"},
        // Its number was used again by a process that is no server: named at
        // once, not waited for until the time-out.
        {"a live process of ours that is no server", thisHost, live, 1, true, client::localUserName(), "<no server>"},
        // Its number went to the server of another design, and the socket of
        // the killed server is left: nobody listens there, named at once.
        {"another design's live server beside the killed server's socket", thisHost, otherDesignsServer, 1, true,
         client::localUserName(), "<refusing pipe>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run(*s_layout);
        run.writeDesign("d.norda", {"NR10-0200"});
        quint32 pid = c.pid;
        std::string pipe = "tesserad-gone";
        const std::filesystem::path leftSocket =
            std::filesystem::path(run.privateFolder("run").toStdString()) / "lvx-pipes" / "tesserad-killed";
        if (pid == otherDesignsServer) {
            run.writeDesign("other.norda", {"NR10-0200"});
            ASSERT_EQ(run.run({"-b", "other.norda", "-l", "<LIB>"}).exitCode, 0);
            pid = serverHolding(run.designPath("other.norda"));
            ASSERT_NE(pid, 0u);
            ASSERT_TRUE(QDir(run.designPath("GeneratedSource")).removeRecursively());
            pipe = leftSocket.filename().string();
            ASSERT_TRUE(lvxtest::server_client::makeAbandonedSocket(leftSocket));
        }
        const QString lock = run.designPath("d.norda.lock");
        lvxtest::writeTextFile(lock, QByteArray::fromStdString(client::writeLockFileText(
                                         c.host, pid, pipe, {}, c.lockUser.value_or(user))));
        if (c.lockKept)
            run.keepLock(lock);
        const RunResult result = run.run({"-b", "d.norda", "-l", "<LIB>"});
        std::filesystem::remove(leftSocket); // the run's end waits for its pipe folder to empty
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString() << result.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_EQ(result.err.toStdString(), "ERROR: Failed to load 'd.norda'.\n");
        }
        if (c.out == "<no server>") {
            EXPECT_EQ(result.out.toStdString(),
                      QStringLiteral("ERROR: Error loading file. A lock file exists but no program appears to be "
                                     "using it. Remove the lock file and relaunch the program. Process %1 named by "
                                     "\"%2\" is running but is no configuration server: its pipe \"tesserad-gone\" "
                                     "is missing. [d.norda]\n\n")
                          .arg(c.pid)
                          .arg(QFileInfo(lock).canonicalFilePath())
                          .toStdString());
        } else if (c.out == "<refusing pipe>") {
            EXPECT_EQ(result.out.toStdString(),
                      QStringLiteral("ERROR: Error loading file. A lock file exists but no program appears to be "
                                     "using it. Remove the lock file and relaunch the program. Process %1 named by "
                                     "\"%2\" is running, but its pipe \"tesserad-killed\" refuses connections: "
                                     "nothing listens on it, so the configuration server that wrote the lock has "
                                     "ended. [d.norda]\n\n")
                          .arg(pid)
                          .arg(QFileInfo(lock).canonicalFilePath())
                          .toStdString());
        } else if (c.out != "<any>") {
            EXPECT_EQ(result.out.toStdString(), c.out.toStdString());
        }
        EXPECT_EQ(QFileInfo::exists(run.designPath("GeneratedSource/design_config.h")), c.exitCode == 0);
        if (c.lockKept) {
            EXPECT_TRUE(QFileInfo::exists(lock));
        }
    }
}

// Folders with letters outside ASCII and a blank, as users' homes and
// projects have them: the tools folder, the library, the design and the
// output folder all under one.
TEST_F(CliAcceptance, MainJobUnderAFolderWithAccentedLetters)
{
    const QString folder = QStringLiteral("d\u00e9 \u00fc");
    const CliLayout layout(folder);
    CliRun run(layout, folder);
    run.writeDesign(QStringLiteral("caf\u00e9.norda"), {"NR10-0200"});
    const QStringList variables = {"LC_ALL=C", "LANG="};
    const RunResult result = run.run({"-b", QStringLiteral("caf\u00e9.norda"), "-o", QStringLiteral("\u014dut"), "-l",
                                      "<LIB>"},
                                     QString(), variables);
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
    for (const char *file : {"design_config.h", "design_config.c"}) {
        EXPECT_TRUE(QFileInfo::exists(run.designPath(QStringLiteral("\u014dut/") + QLatin1String(file)))) << file;
    }
}

// The entries of `folder` and of every folder below it, as the system names them.
std::set<std::string> entriesBelow(const std::filesystem::path &folder)
{
    std::set<std::string> entries;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
        entries.insert(entry.path().lexically_relative(folder).native());
    return entries;
}

// A name that is no UTF-8 text (a folder named in Latin-1, say) cannot be
// held as text: the program would read other characters and reach another
// file, the output folder in particular, which it would make. Such a name
// is refused before anything is opened, whether the command line gives it
// or the current folder holds a design or library path given relative to
// it, the program's own folder or a line of a response file; a run that
// does not follow such a name is not refused. Beside each name stands the
// twin that its text names ("\xEF\xBF\xBD" for "\xE9"), which another user
// could have made: nothing of it is run or read. A library path of the
// environment is refused when the libraries are looked up; a home folder
// that is no text is left alone, said once. Values that would print a line
// of their own, read as the program's, are refused up front too.
TEST_F(CliAcceptance, NamesThatAreNoTextAreRefusedBeforeAnythingIsOpened)
{
    using varentek::lvx::lvxqueryapi::toNativeBytes;
    namespace fs = std::filesystem;
    const QByteArray latin1Folder = "d\xE9";
    const QString noTextFolder = "The current folder '%1/d\\xE9' is not named in UTF-8 text, so the design path "
                                 "'%2' cannot be followed from it: give the design's absolute path, or run from "
                                 "another folder.\n";
    // A copy of the program in a suite folder named in Latin-1, and its twin
    // holding the whole suite, whose server would run.
    const QTemporaryDir suites;
    const fs::path suitesFolder(toNativeBytes(suites.path()).toStdString());
    // Qt's removal would not find the name that is no text.
    struct RemovedAtTheEnd
    {
        fs::path folder;
        ~RemovedAtTheEnd()
        {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    } const latin1Suite{suitesFolder / "suite\xE9"};
    const fs::path programCopy = latin1Suite.folder / "tools_5.50/setupdesk/setupdesk-cli";
    fs::create_directories(programCopy.parent_path());
    std::error_code linkError;
    fs::create_hard_link(toNativeBytes(s_layout->cli).toStdString(), programCopy, linkError);
    if (linkError)
        fs::copy_file(toNativeBytes(s_layout->cli).toStdString(), programCopy);
    fs::create_directory(suitesFolder / "suite\uFFFD");
    fs::create_directory_symlink(toNativeBytes(s_layout->toolsDir).toStdString(),
                                 suitesFolder / "suite\uFFFD/tools_5.50");
    // A copy in no tools folder, which takes its tools from the environment.
    fs::create_directory(suitesFolder / "bin");
    fs::create_hard_link(toNativeBytes(s_layout->cli).toStdString(), suitesFolder / "bin/setupdesk-cli", linkError);
    if (linkError)
        fs::copy_file(toNativeBytes(s_layout->cli).toStdString(), suitesFolder / "bin/setupdesk-cli");
    const QByteArray libraryRoot = toNativeBytes(QFileInfo(QFileInfo(s_layout->library).absolutePath()).path());
    struct Case
    {
        const char *name;
        QList<QByteArray> arguments; // <DESIGNS>: the design folder
        QByteArray workingFolder; // below the design folder
        int exitCode;
        QString err; // %1: the design folder; <SUITE>: the suites' folder
        QList<QByteArray> variables = {}; // NAME=VALUE
        QString logged = {}; // %1: the design folder; <SUITE>: the suites' folder
        QString out = {}; // "<any>": not compared
        QByteArray program = {}; // <SUITE>: the suites' folder; empty: the layout's
        bool loggedOnce = true; // false: said by each load that looks the name up
    };
    const Case cases[] = {
        {"an output folder", {"-b", "d.norda", "-o", "o\xE9ut", "-l", "<LIB>"}, {}, 1,
         "The argument 'o\\xE9ut' is not UTF-8 text: the program would read other characters in its place. Give "
         "it in UTF-8, or rename the file or folder it names.\n"},
        {"a design in such a folder", {"-b", latin1Folder + "/d.norda", "-s", "-l", "<LIB>"}, {}, 1,
         "The argument 'd\\xE9/d.norda' is not UTF-8 text: the program would read other characters in its place. "
         "Give it in UTF-8, or rename the file or folder it names.\n"},
        {"a device list, letters and bytes", {"-b", "d.norda", "-d", "NR\xC3\xA9\xFF\n", "-l", "<LIB>"}, {}, 1,
         "The argument 'NR\u00e9\\xFF\\n' is not UTF-8 text: the program would read other characters in its place. "
         "Give it in UTF-8, or rename the file or folder it names.\n"},
        {"a design relative to such a current folder", {"-b", "d.norda", "-l", "<LIB>"}, latin1Folder, 1,
         noTextFolder.arg("%1", "d.norda")},
        {"a design named with ':' relative to it", {"-b", ":d.norda", "-l", "<LIB>"}, latin1Folder, 1,
         noTextFolder.arg("%1", ":d.norda")},
        {"a design named absolute from it", {"-b", "<DESIGNS>/d.norda", "-l", "<LIB>"}, latin1Folder, 0, ""},
        // Its twin holds a library at the same relative path.
        {"a library relative to it", {"-b", "<DESIGNS>/d.norda", "-l", "lib/nordasample/devicesupport.xml"},
         latin1Folder, 1,
         "The current folder '%1/d\\xE9' is not named in UTF-8 text, so the library path "
         "'lib/nordasample/devicesupport.xml' cannot be followed from it: give the library's absolute path, or run "
         "from another folder.\n"},
        {"a library of the environment relative to it", {"-b", "<DESIGNS>/d.norda", "-s"}, latin1Folder, 1,
         "ERROR: Failed to load '%1/d.norda'.\n", {"LVX_DEVICE_LIBRARY_PATHS=lib/nordasample/devicesupport.xml"},
         "The current folder '%1/d\\xE9' is not named in UTF-8 text, so the library path "
         "'lib/nordasample/devicesupport.xml' cannot be followed from it: give the library's absolute path.\n",
         "<any>"},
        // The name Qt would read instead leads to a library too.
        {"a library path from the environment", {"-b", "d.norda", "-s"}, {}, 1,
         "ERROR: Failed to load 'd.norda'.\n", {"LVX_DEVICE_LIBRARY_PATHS=<DESIGNS>/lib\xE9/devicesupport.xml"},
         "LVX_DEVICE_LIBRARY_PATHS is not UTF-8 text: '%1/lib\\xE9/devicesupport.xml'; give its library paths in "
         "UTF-8.\n", "<any>"},
        {"the program's own folder", {"-b", "d.norda", "-l", "<LIB>"}, {}, 1,
         "The program's folder '<SUITE>/suite\\xE9/tools_5.50/setupdesk' is not named in UTF-8 text: the tools "
         "beside it cannot be named. Install them in a folder named in UTF-8.\n",
         {}, {}, {}, "<SUITE>/suite\xE9/tools_5.50/setupdesk/setupdesk-cli"},
        {"a tools folder in a response file", {"-b", "d.norda", "-l", "<LIB>", "@<DESIGNS>/tools.rsp"}, {}, 1,
         "ERROR: Failed to load 'd.norda'.\n", {},
         "line 1 of response file '%1/tools.rsp' is not UTF-8 text: 'LVX_TOOLS_DIR=<SUITE>/suite\\xE9/tools_5.50'; "
         "give it in UTF-8\n", "<any>"},
        {"a tools folder from the environment", {"-b", "d.norda", "-l", "<LIB>"}, {}, 1,
         "ERROR: Failed to load 'd.norda'.\n", {"ZV_TOOLS_PATHS=<SUITE>/suite\xE9/tools_5.50"},
         "ZV_TOOLS_PATHS is not UTF-8 text: '<SUITE>/suite\\xE9/tools_5.50'; give its folders in UTF-8.\n",
         "<any>", "<SUITE>/bin/setupdesk-cli", false},
        // It holds the tools, and so does its twin.
        {"a tools folder relative to it", {"-b", "<DESIGNS>/d.norda", "-l", "<LIB>", "@LVX_TOOLS_DIR=tools_5.50"},
         latin1Folder, 1, "ERROR: Failed to load '%1/d.norda'.\n", {},
         "The current folder '%1/d\\xE9' is not named in UTF-8 text, so the tools directory 'tools_5.50' from the "
         "LVX_TOOLS_DIR variable cannot be followed from it: give the tools directory's absolute path.\n", "<any>",
         {}, false},
        {"a response file relative to it", {"-b", "<DESIGNS>/d.norda", "-l", "<LIB>", "@tools.rsp"}, latin1Folder, 1,
         "The current folder '%1/d\\xE9' is not named in UTF-8 text, so the response file 'tools.rsp' cannot be "
         "followed from it: give the response file's absolute path, or run from another folder.\n"},
        // Nothing is made beside it: no settings, no server log.
        {"a home folder", {"-b", "d.norda", "-l", "<LIB>"}, {}, 0, "", {"HOME=<DESIGNS>/h\xE9", "XDG_CACHE_HOME="},
         "The settings are not read or saved: the home folder '%1/h\\xE9' (HOME) is not named in UTF-8 text.\n"},
        // Shown as one line, each would start a line of its own.
        {"an output folder with a line break", {"-b", "d.norda", "-o", "afile/x\nERROR: Build failed.", "-l", "<LIB>"},
         {}, 1,
         "The value 'afile/x\\nERROR: Build failed.' of --output-dir holds a line break: give it without one.\n"},
        {"a check list with a line break",
         {"-b", "d.norda", "--check-mpn-list", "NR10-0200\nERROR: Build failed.", "-l", "<LIB>"}, {}, 1,
         "The value 'NR10-0200\\nERROR: Build failed.' of --check-mpn-list holds a line break: give it without "
         "one.\n"},
        {"a device list with a line break", {"-b", "d.norda", "-d", "NR10-0100\nERROR: Build failed.", "-l", "<LIB>"},
         {}, 1,
         "The value 'NR10-0100\\nERROR: Build failed.' of --set-device holds a line break: give it without one.\n"},
        // No part number holds a control character; a folder's name may.
        {"a device list with a tab", {"-b", "d.norda", "-d", "NR10-0100\tX", "-l", "<LIB>"}, {}, 1,
         "The value 'NR10-0100\\tX' of --set-device holds a control character: give it without one.\n"},
        {"a check list with an escape", {"-b", "d.norda", "--check-mcu", "NR10-0200\x1b[2J", "-l", "<LIB>"}, {}, 1,
         "The value 'NR10-0200\\x1B[2J' of --check-mcu holds a control character: give it without one.\n"},
        {"a response file with a line break", {"-b", "d.norda", "-l", "<LIB>", "@r\rERROR: Build failed."}, {}, 1,
         "The response file 'r\\rERROR: Build failed.' holds a line break: give it a name without one.\n"},
        // The log shows it on its message's line.
        {"a tools folder with a line break", {"-b", "d.norda", "-l", "<LIB>", "@LVX_TOOLS_DIR=/t\nERROR: y"}, {}, 1,
         "ERROR: Failed to load 'd.norda'.\n", {},
         "The tools directory was resolved to '/t\\nERROR: y' which does not exist\n", "<any>", {}, false},
        {"the command line with a line break", {"-b", "d.norda", "-l", "<LIB>", "@LVX_TOOLS_DIR=/t\nERROR: y"}, {},
         1, "ERROR: Failed to load 'd.norda'.\n", {}, " @LVX_TOOLS_DIR=/t\\nERROR: y\n", "<any>"},
        {"a design linked to a path with a line break", {"-b", "link.norda", "-l", "<LIB>"}, {}, 1,
         "The design 'link.norda' leads to '%1/x\\nERROR: y/d.norda', whose path holds a line break: give that "
         "file a name without one.\n"},
    };
    const auto withSuites = [&suites](QByteArray text) {
        return text.replace("<SUITE>", toNativeBytes(suites.path()));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run(*s_layout);
        run.writeDesign("d.norda", {"NR10-0200"});
        const fs::path designs(toNativeBytes(run.designFolder()).toStdString());
        const fs::path latin1 = designs / latin1Folder.toStdString();
        fs::create_directory(latin1);
        fs::copy_file(designs / "d.norda", latin1 / "d.norda");
        fs::copy_file(designs / "d.norda", latin1 / ":d.norda");
        fs::create_directory_symlink(toNativeBytes(QFileInfo(s_layout->library).absolutePath()).toStdString(),
                                     designs / "lib\uFFFD");
        // The twin of the current folder named in Latin-1, with the library.
        fs::create_directory(designs / "d\uFFFD");
        fs::create_directory_symlink(libraryRoot.toStdString(), designs / "d\uFFFD/lib");
        fs::create_directory_symlink(toNativeBytes(s_layout->toolsDir).toStdString(), latin1 / "tools_5.50");
        fs::create_directory_symlink(toNativeBytes(s_layout->toolsDir).toStdString(), designs / "d\uFFFD/tools_5.50");
        lvxtest::writeTextFile(run.designPath("tools.rsp"),
                               withSuites("LVX_TOOLS_DIR=<SUITE>/suite\xE9/tools_5.50\n"));
        fs::create_directory(designs / "h\xE9");
        fs::create_directory(designs / "x\nERROR: y");
        fs::copy_file(designs / "d.norda", designs / "x\nERROR: y/d.norda");
        fs::create_symlink(designs / "x\nERROR: y/d.norda", designs / "link.norda");
        const std::set<std::string> before = entriesBelow(designs);

        QList<QByteArray> variables;
        for (const QByteArray &variable : c.variables)
            variables.append(withSuites(variable));
        const RunResult result =
            run.runWithNativeNames(c.arguments, c.workingFolder, variables, withSuites(c.program));
        const auto expected = [&](const QString &text) {
            return QString(text).replace("%1", run.designFolder()).replace("<SUITE>", suites.path());
        };
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString() << result.err.toStdString();
        EXPECT_EQ(result.err.toStdString(), expected(c.err).toStdString());
        if (c.exitCode == 0) {
            EXPECT_TRUE(QFileInfo::exists(run.designPath("GeneratedSource/design_config.h")));
            // Made by the run: its code and its server's lock, nothing else.
            for (const std::string &entry : entriesBelow(designs)) {
                if (!before.count(entry)) {
                    EXPECT_TRUE(entry.rfind("GeneratedSource", 0) == 0 || entry == "d.norda.lock") << entry;
                }
            }
        } else {
            if (c.out != "<any>") {
                EXPECT_EQ(result.out.toStdString(), c.out.toStdString());
            }
            // Nothing made: no folder under another name, no lock, no code.
            EXPECT_EQ(entriesBelow(designs), before);
            EXPECT_FALSE(QFileInfo::exists(run.serverLog())) << "a server was started";
        }
        if (!c.logged.isEmpty()) {
            const qsizetype said = result.log.count(expected(c.logged));
            EXPECT_TRUE(c.loggedOnce ? said == 1 : said >= 1) << result.log.toStdString();
        }
        // Qt's removal would not find the names that are no text.
        fs::remove_all(latin1);
        fs::remove_all(designs / "h\xE9");
    }
}

// A module set with --set-device is what a later check of it expects.
TEST_F(CliAcceptance, AModuleSetIsWhatItsCheckExpects)
{
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    const RunResult set = run.run({"-b", "d.norda", "--set-device", "NRM-100", "-s", "-l", "<LIB>"});
    ASSERT_EQ(set.exitCode, 0) << set.out.toStdString() << set.err.toStdString();
    const RunResult check = run.run({"-b", "d.norda", "--check-mpn-list", "NRM-100", "-s", "-l", "<LIB>"});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_EQ(run.partNumbersOf("d.norda"), QStringList({"NRM-100/cpu", "NRM-100/radio"}));
}

// A design reached through a link is held by the server of the file itself:
// a run through the link and one through the file share one server, and the
// save keeps the link a link.
TEST_F(CliAcceptance, ALinkedDesignHasTheServerOfItsFile)
{
    namespace client = norda::config_hw::client;
    CliRun run(*s_layout);
    run.writeDesign("real.norda", {"NR10-0200"});
    ASSERT_TRUE(QFile::link(run.designPath("real.norda"), run.designPath("link.norda")));

    const RunResult throughLink = run.run({"-b", "link.norda", "-d", "NR10-0100", "-s", "-l", "<LIB>"});
    ASSERT_EQ(throughLink.exitCode, 0) << throughLink.out.toStdString() << throughLink.err.toStdString();
    EXPECT_TRUE(QFileInfo(run.designPath("link.norda")).isSymLink());
    EXPECT_EQ(run.partNumbersOf("real.norda"), QStringList{"NR10-0100"});
    EXPECT_FALSE(QFileInfo::exists(run.designPath("link.norda.lock")));
    const auto lockAfter = [&] {
        return client::readLockFile(run.designPath("real.norda.lock").toStdString(), std::chrono::milliseconds(0));
    };
    const auto first = lockAfter();
    ASSERT_TRUE(first.has_value()) << first.error().fullText();

    const RunResult direct = run.run({"-b", "real.norda", "-s", "-l", "<LIB>"});
    ASSERT_EQ(direct.exitCode, 0) << direct.out.toStdString() << direct.err.toStdString();
    const auto second = lockAfter();
    ASSERT_TRUE(second.has_value()) << second.error().fullText();
    EXPECT_EQ(second.value().pid, first.value().pid);
}

// A code folder holds the code of one design: the files' names are fixed,
// so a second design is refused, naming the first, and leaves its code as
// it was; so is code that names no design. The design that wrote the code
// (reached through a link, or copied with its code) writes it again.
struct CodeFolderCase
{
    const char *name;
    // After a.norda's code was generated into GeneratedSource.
    std::function<void(const CliRun &)> prepare;
    QStringList arguments; // of the second run
    int exitCode;
    // "<D>": the design folder, links resolved.
    QString err;
    // In the second run's design_config.c; empty: the code stays as it was.
    QString codeHolds = {};
    QString codeFolder = "GeneratedSource"; // of the second run
};

class CliCodeFolder : public CliAcceptance, public ::testing::WithParamInterface<CodeFolderCase>
{};

TEST_P(CliCodeFolder, HoldsTheCodeOfOneDesign)
{
    const CodeFolderCase &c = GetParam();
    CliRun run(*s_layout);
    run.writeDesign("a.norda", {"NR10-0200"});
    run.writeDesign("b.norda", {"NR10-0100"});
    const RunResult first = run.run({"-b", "a.norda", "-l", "<LIB>"});
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    if (c.prepare)
        c.prepare(run);
    const auto code = [&run](const QString &folder) {
        QStringList files;
        for (const char *name : {"design_config.h", "design_config.c"})
            files.append(QFileInfo::exists(run.designPath(folder + "/" + name))
                             ? readWhole(run.designPath(folder + "/" + name))
                             : QStringLiteral("<missing>"));
        return files;
    };
    const QStringList before = code("GeneratedSource");

    const RunResult second = run.run(c.arguments);
    EXPECT_EQ(second.exitCode, c.exitCode) << second.out.toStdString() << second.err.toStdString();
    const QString designs = QFileInfo(run.designFolder()).canonicalFilePath();
    EXPECT_EQ(second.err.toStdString(), QString(c.err).replace("<D>", designs).toStdString());
    if (c.codeHolds.isEmpty()) {
        EXPECT_EQ(code("GeneratedSource"), before);
    } else {
        const QString source = code(c.codeFolder).at(1);
        EXPECT_TRUE(source.contains(c.codeHolds)) << source.toStdString();
    }
}

std::vector<CodeFolderCase> codeFolderCases()
{
    const QString anotherDesign = "ERROR: Cannot generate code into \"<D>/GeneratedSource\": it holds the code of "
                                  "another design, \"<D>/a.norda\", which was left as it is. Generate into "
                                  "another folder, or remove that code first.\n";
    const auto namesNoDesign = [](const char *file) {
        return QStringLiteral("ERROR: Cannot generate code into \"<D>/GeneratedSource\": its %1 does not name the "
                              "design it was generated from, so it was left as it is. Remove it, or generate into "
                              "another folder.\n")
            .arg(QLatin1String(file));
    };
    // The file's second line, which names the design, changed; none: removed.
    const auto rewriteDesignLine = [](const char *file, const char *line) {
        return [file, line](const CliRun &run) {
            const QString path = run.designPath(QStringLiteral("GeneratedSource/") + QLatin1String(file));
            QStringList lines = readWhole(path).split('\n');
            ASSERT_TRUE(lines.value(1).startsWith("/* Design: \"")) << lines.value(1).toStdString();
            if (line)
                lines[1] = QLatin1String(line);
            else
                lines.removeAt(1);
            lvxtest::writeTextFile(path, lines.join('\n').toUtf8());
        };
    };
    const QStringList lib{"-l", "<LIB>"};
    return {
        {"AnotherDesign", {}, QStringList{"-b", "b.norda"} + lib, 2, anotherDesign},
        // Another design of the same file name, through "-o".
        {"AnotherDesignOfTheSameName",
         [](const CliRun &run) {
             QDir().mkpath(run.designPath("sub"));
             run.writeDesign("sub/a.norda", {"NR10-0100"});
         },
         QStringList{"-b", "sub/a.norda", "-o", "../GeneratedSource"} + lib, 2, anotherDesign},
        // The source alone names the design when the header is gone.
        {"AnotherDesignsSourceAlone",
         [](const CliRun &run) { ASSERT_TRUE(QFile::remove(run.designPath("GeneratedSource/design_config.h"))); },
         QStringList{"-b", "b.norda"} + lib, 2, anotherDesign},
        // Code as written before its files named their design, or edited.
        {"HeaderNamesNoDesign", rewriteDesignLine("design_config.h", nullptr),
         QStringList{"-b", "a.norda"} + lib, 2, namesNoDesign("design_config.h")},
        {"SourceNamesItsDesignInADamagedLine", rewriteDesignLine("design_config.c", "/* Design: \"a.norda */"),
         QStringList{"-b", "a.norda"} + lib, 2, namesNoDesign("design_config.c")},
        {"TheSameDesignAgain", {}, QStringList{"-b", "a.norda", "-d", "NR20-RADIO"} + lib, 0, "", "\"NR20-RADIO\""},
        {"TheSameDesignThroughALink",
         [](const CliRun &run) { ASSERT_TRUE(QFile::link(run.designPath("a.norda"), run.designPath("l.norda"))); },
         QStringList{"-b", "l.norda", "-d", "NR20-RADIO"} + lib, 0, "", "\"NR20-RADIO\""},
        // A copied or cloned project keeps its code: the files name the
        // design by its path from their folder.
        {"TheSameDesignCopiedWithItsCode",
         [](const CliRun &run) {
             QDir().mkpath(run.designPath("copy/GeneratedSource"));
             ASSERT_TRUE(QFile::copy(run.designPath("a.norda"), run.designPath("copy/a.norda")));
             for (const char *file : {"/design_config.h", "/design_config.c"})
                 ASSERT_TRUE(QFile::copy(run.designPath("GeneratedSource") + file,
                                         run.designPath("copy/GeneratedSource") + file));
         },
         QStringList{"-b", "copy/a.norda", "-d", "NR20-RADIO"} + lib, 0, "", "\"NR20-RADIO\"",
         "copy/GeneratedSource"},
    };
}

INSTANTIATE_TEST_SUITE_P(CliAcceptance, CliCodeFolder, ::testing::ValuesIn(codeFolderCases()),
                         [](const ::testing::TestParamInfo<CodeFolderCase> &info) {
                             return std::string(info.param.name);
                         });

// Ended by a signal, the program dies at once by that signal, as its parent
// must see (a shell shows 128 and the signal's number); here it waits for a
// server that no longer answers, started by it and so proof that the
// program runs.
TEST_F(CliAcceptance, SignalledRunDiesByThatSignalAtOnce)
{
    const QString callLimit = QString::number(2 * lvxtest::eventWaitLimitMs);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signalNumber);
        CliRun run(*s_layout);
        run.writeDesign("d.norda", {"NR10-0200"});
        QProcess process;
        lvxtest::startWithoutCoreFile(process);
        run.start(process, {"-b", "d.norda", "-l", "<LIB>"}, "silent-on=generateCode",
                  {"LVX_SERVER_CALL_TIMEOUT=" + callLimit});
        ASSERT_TRUE(lvxtest::waitUntil([&] {
            return QFileInfo::exists(run.designPath("d.norda.lock")) || process.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
        ::kill(pid_t(process.processId()), signalNumber);
        ASSERT_TRUE(process.waitForFinished(lvxtest::eventWaitLimitMs));
        // For a child that died by a signal, QProcess gives its number.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), signalNumber);
    }
}

// The process group of `pid`, or 0 when it has ended.
pid_t processGroupOf(pid_t pid)
{
    const pid_t group = ::getpgid(pid);
    return group > 0 ? group : 0;
}

// How a test ends a run: not at all, by kill(), or through the run's
// controlling terminal, as its user would (a typed Ctrl-C or Ctrl-\, or
// the hangup of a closed window or a lost connection).
enum class Ending { None, Kill, TypedOnTheTerminal, TerminalHungUp };

// The lines of `text` that contain `part`.
qsizetype linesContaining(const QString &text, const QString &part)
{
    qsizetype count = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        count += line.contains(part) ? 1 : 0;
    return count;
}

// A `make get_app_info` that never ends: the program ends it at its
// time-out, once in the run, or on a signal that ends the program, which
// then dies by that signal; either way nothing that make started is left
// running.
TEST_F(CliAcceptance, HungMakeOfAnApplicationLeavesNothingRunning)
{
    using norda::config_hw::client::isProcessRunning;
    const QString sleep = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleep.isEmpty());
    // Under test, so short; long enough for the recipe to start.
    const QString limit = QString::number(lvxtest::scaledMs(1000));
    const QString timedOut = "'make get_app_info' in directory '%A' did not finish within " + limit + " ms";
    struct Case
    {
        const char *name;
        Ending ending;
        int signalNumber; // 0: the run ends by itself
        // Without the application's marker line, make is asked first where
        // the application of a design beside it is.
        bool markerLine = true;
        QString design = "app/proj/d.norda";
    };
    const Case cases[] = {
        {"ended at its time-out", Ending::None, 0},
        {"asked for its folder, ended at its time-out", Ending::None, 0, false, "app/d.norda"},
        {"program ended by SIGTERM", Ending::Kill, SIGTERM},
        {"program ended by SIGINT", Ending::Kill, SIGINT},
        {"Ctrl-\\ typed on the program's terminal", Ending::TypedOnTheTerminal, SIGQUIT},
        {"the program's terminal hung up", Ending::TerminalHungUp, SIGHUP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run(*s_layout);
        const lvxtest::ApplicationTree app(run.designPath("app"), s_layout->toolsDir, run.designPath("global"));
        app.write({{"proj", {"LVX_DEVICE=NR10-0200"}, {}}});
        // The application's get_app_info notes each start and reports its
        // shell and a child, then waits for ever.
        const QByteArray marker = c.markerLine ? "include $(ZV_TOOLS_DIR)/make/application.mk\n" : "";
        app.writeFile("Makefile", "ZV_TOOLS_DIR ?= $(ZV_TOOLS_PATHS)\n" + marker
                                      + "get_app_info:\n\t@echo $$$$ >> starts; echo $$$$ > shell; '"
                                      + sleep.toUtf8() + "' 600 & echo $$! > sleeper; wait\n");
        run.writeDesign(c.design, {"NR10-0200"});

        lvxtest::ControllingTerminal terminal;
        ASSERT_TRUE(terminal.isOpen());
        QProcess process;
        terminal.controlStartOf(process);
        // The run that is ended by a signal keeps the default limit.
        run.start(process, {"--build", c.design}, {},
                  c.ending == Ending::None ? QStringList{"LVX_MAKE_TIMEOUT=" + limit} : QStringList{});
        process.closeWriteChannel();
        pid_t shell = 0;
        pid_t sleeper = 0;
        pid_t group = 0;
        ASSERT_TRUE(lvxtest::waitUntil([&] {
            shell = pid_t(readWhole(app.path("shell")).trimmed().toInt());
            sleeper = pid_t(readWhole(app.path("sleeper")).trimmed().toInt());
            group = sleeper > 0 ? processGroupOf(sleeper) : 0;
            return (shell > 0 && group > 0) || process.state() == QProcess::NotRunning;
        }));
        ASSERT_GT(sleeper, 0) << "the recipe did not start: " << process.readAllStandardError().toStdString();
        switch (c.ending) {
        case Ending::None:
            break;
        case Ending::Kill:
            ::kill(pid_t(process.processId()), c.signalNumber);
            break;
        case Ending::TypedOnTheTerminal:
            EXPECT_TRUE(terminal.typeSignalCharacter(c.signalNumber));
            break;
        case Ending::TerminalHungUp:
            terminal.hangUp();
            break;
        }
        const bool ended = process.waitForFinished(lvxtest::eventWaitLimitMs);
        EXPECT_TRUE(ended);
        if (!ended) {
            process.kill();
            process.waitForFinished(lvxtest::eventWaitLimitMs);
        }
        const QString err = QString::fromUtf8(process.readAllStandardError());
        if (c.signalNumber == 0) {
            EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process.exitCode(), 1);
            // Later loads of the run take the outcome of the one make run.
            // The question where the application is says why it found none.
            EXPECT_EQ(linesContaining(err, QString(timedOut).replace("%A", app.path())), 1) << err.toStdString();
        } else {
            // For a child that died by a signal, QProcess gives its number.
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << err.toStdString();
            EXPECT_EQ(process.exitCode(), c.signalNumber);
        }
        EXPECT_EQ(readWhole(app.path("starts")).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1);
        // Make ran in a group of its own, which went with everything in it.
        EXPECT_NE(group, ::getpgrp());
        EXPECT_TRUE(lvxtest::waitUntil([&] { return !isProcessRunning(sleeper) && !isProcessRunning(shell); }));
        EXPECT_FALSE(group != ::getpgrp() && varentek::lvx::lvxqueryapi::isProcessGroupAlive(group));
        // Left behind only when the test fails.
        for (const pid_t pid : {sleeper, shell}) {
            if (isProcessRunning(pid))
                ::kill(pid, SIGKILL);
        }
    }
}

// The sample library as an application's asset: its props.json says it is
// the device database and device support, and it describes itself to the
// configurator as the layout's library does.
void markAsApplicationLibrary(const QString &folder)
{
    const QString props = folder + "/props.json";
    QJsonObject description = QJsonDocument::fromJson(readWhole(props).toUtf8()).object();
    description.insert("devicedb", true);
    description.insert("configurator_support", true);
    lvxtest::writeTextFile(props, QJsonDocument(description).toJson());
    lvxtest::writeTextFile(folder + "/devicesupport.xml", "<DeviceSupportLibrary displayName=\"Sample\"/>");
}

// A design inside an application tree, without --library: make get_app_info
// names the application's libraries, which the design opens with.
TEST_F(CliAcceptance, BuildInsideAnApplication)
{
    struct Case
    {
        const char *name;
        bool withLibrary; // the project requests the sample library
        int exitCode;
        QString out; // in the output; %A: the application folder
        QString err;
    };
    const Case cases[] = {
        {"the application's library", true, 0, "", ""},
        {"an application without libraries", false, 1,
         "ERROR: Error loading file. No 'device support library' information found. Suggested solution(s):\n\nUse "
         "'curator' or run 'make -C \"%A\" getlibs' to update the libraries in the application. [app/proj/d.norda]\n",
         "ERROR: Failed to load 'app/proj/d.norda'.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run(*s_layout);
        const lvxtest::ApplicationTree app(run.designPath("app"), s_layout->toolsDir, run.designPath("global"));
        app.write({{"proj", {"LVX_DEVICE=NR10-0200"}, {}}});
        if (c.withLibrary) {
            app.writeFile("proj/deps/nordasample.lvx",
                          "https://h/nordasample#release-v1.0.0#$$LOCAL$$/nordasample\n");
            ASSERT_TRUE(norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(),
                                                         app.path("proj/libs"))
                            .hasValue());
            markAsApplicationLibrary(app.path("proj/libs/nordasample"));
        }
        run.writeDesign("app/proj/d.norda", {"NR10-0200"});
        const RunResult result = run.run({"--build", "app/proj/d.norda"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString() << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(QString(c.out).replace("%A", app.path()))) << result.out.toStdString();
        EXPECT_EQ(result.err.toStdString(), c.err.toStdString());
        EXPECT_EQ(QFileInfo::exists(app.path("proj/GeneratedSource/design_config.h")), c.exitCode == 0);
    }
}

// Modules inside modules, each one's only component the next module.
struct ModuleChainCase
{
    const char *name;
    int chain;           // modules "CHAIN0" ...
    QStringList devices; // of the design
    QString mcu;
    int exitCode;
    QString err; // %F: the folder of the library
};

class CliModuleChain : public CliAcceptance, public ::testing::WithParamInterface<ModuleChainCase>
{};

std::vector<ModuleChainCase> moduleChainCases()
{
    constexpr int limit = norda::config_toolkit::devicedb::ZvDcCatalog::moduleNestingLimit;
    return {
        {"ChainAtTheLimit", limit, {"CHAIN0/c"}, "CHAIN0", 0, ""},
        {"ChainOf12000", 12000, {"NR10-0100"}, "CHAIN0", 1,
         kInconsistent + "Current Devices: NR10-0100\nExpected Devices: CHAIN0 (Not supported by current device "
                         "support library: module 'CHAIN0' in '%F/nordasample/modules/CHAIN0' has its components "
                         "nested deeper than " + QString::number(limit) + " modules.)\n"},
        // After the long chain, so that two shards part it from the rest.
        {"AModuleBesideIt", limit, {"NRM-100/cpu", "NRM-100/radio"}, "NRM-100", 0, ""},
    };
}

// A chain at the catalog's nesting limit is checked as any module, one of
// 12,000 is declined naming the module's folder and the limit. Each row
// apart, as the long one takes long to write and to index.
TEST_P(CliModuleChain, IsCheckedUpToTheNestingLimit)
{
    namespace gen = norda::devicedbgen;
    const ModuleChainCase &c = GetParam();
    const QTemporaryDir folder;
    gen::GeneratorOptions form;
    form.indexForm = gen::IndexForm::DevicedbIndex;
    ASSERT_TRUE(gen::writeLibrary(gen::smallPresetLibrary(form), folder.path()).hasValue());
    lvx_test::addModuleFolders(folder.path() + "/nordasample", gen::moduleChain("CHAIN", c.chain, "NR10-0100"));
    const QString library = folder.path() + "/nordasample/devicesupport.xml";
    lvxtest::writeTextFile(library, "<DeviceSupportLibrary displayName=\"Chains\"/>");
    CliRun run(*s_layout);
    run.writeDesign("d.norda", c.devices);
    const RunResult result =
        run.run({"--build", "d.norda", "--library", library, "--check-mcu", c.mcu, "--skip-build"});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
    EXPECT_EQ(result.err.toStdString(), QString(c.err).replace("%F", folder.path()).toStdString());
    EXPECT_EQ(run.partNumbersOf("d.norda"), c.devices);
}

INSTANTIATE_TEST_SUITE_P(CliAcceptance, CliModuleChain, ::testing::ValuesIn(moduleChainCases()),
                         [](const ::testing::TestParamInfo<ModuleChainCase> &info) {
                             return std::string(info.param.name);
                         });

// A chain one past the catalog's nesting limit, the module at its head and
// the chain at the limit below it checked in one run: each is judged by its
// own chain, whichever the check looks up first. The design names the
// declined module as the check does.
TEST_F(CliAcceptance, ModulesOfAChainPastTheLimitAreCheckedByTheirOwnChains)
{
    namespace gen = norda::devicedbgen;
    constexpr int limit = norda::config_toolkit::devicedb::ZvDcCatalog::moduleNestingLimit;
    const QTemporaryDir folder;
    gen::GeneratorOptions form;
    form.indexForm = gen::IndexForm::DevicedbIndex;
    ASSERT_TRUE(gen::writeLibrary(gen::smallPresetLibrary(form), folder.path()).hasValue());
    lvx_test::addModuleFolders(folder.path() + "/nordasample", gen::moduleChain("CHAIN", limit + 1, "NR10-0100"));
    const QString library = folder.path() + "/nordasample/devicesupport.xml";
    lvxtest::writeTextFile(library, "<DeviceSupportLibrary displayName=\"Chains\"/>");
    struct Case
    {
        const char *name;
        QString coprocessors;
        QStringList devices; // of the design
    };
    const Case cases[] = {
        {"the head first", "CHAIN0,CHAIN1", {"NR10-0100", "CHAIN0", "CHAIN1/c"}},
        {"the chain at the limit first", "CHAIN1,CHAIN0", {"NR10-0100", "CHAIN1/c", "CHAIN0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run(*s_layout);
        run.writeDesign("d.norda", c.devices);
        const RunResult result = run.run({"--build", "d.norda", "--library", library, "--check-mcu", "NR10-0100",
                                          "--check-coprocessors", c.coprocessors, "--skip-build"});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.err.toStdString(), "");
        EXPECT_EQ(run.partNumbersOf("d.norda"), c.devices);
    }
}

// PATH separates its folders by ':', so the shell programs of a tools folder
// named with one cannot be on it: make would look for its programs in the
// folder before the ':' and in one relative to the application, and run
// whatever it found there. The make is not run, and the error says why.
TEST_F(CliAcceptance, ToolsFolderThatPathCannotListRunsNoMake)
{
    const CliLayout layout("lure/x:y");
    CliRun run(layout);
    // What PATH would read as its first folder, outside the tools.
    const QString lure = QFileInfo(layout.toolsDir).path().section(QLatin1Char(':'), 0, 0);
    const QString lured = run.designPath("lured");
    lvxtest::writeTextFile(lure + "/make", "#!/bin/sh\necho \"$@\" > '" + lured.toUtf8() + "'\n");
    QFile::setPermissions(lure + "/make", QFile::permissions(lure + "/make") | QFile::ExeOwner);
    const lvxtest::ApplicationTree app(run.designPath("app"), layout.toolsDir, run.designPath("global"));
    app.write({{"proj", {"LVX_DEVICE=NR10-0200"}, {}}});
    run.writeDesign("app/proj/d.norda", {"NR10-0200"});

    const RunResult result = run.run({"--build", "app/proj/d.norda"});
    EXPECT_EQ(result.exitCode, 1) << result.out.toStdString() << result.err.toStdString();
    EXPECT_EQ(result.err.toStdString(), "ERROR: Failed to load 'app/proj/d.norda'.\n");
    EXPECT_FALSE(QFileInfo::exists(lured)) << "a make outside the tools folder ran";
    EXPECT_TRUE(result.log.contains("cannot run 'make get_app_info' in directory '" + app.path() + "': the folder '"
                                    + layout.toolsDir + "/norda-shell/bin' holds a ':', which separates the folders "
                                    "that PATH lists"))
        << result.log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(app.path("proj/GeneratedSource")));
}

// What the recipes below run: the tools' shell finds only the suite's own
// programs.
QString systemProgram(const char *name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    EXPECT_FALSE(path.isEmpty()) << name;
    return path;
}

// An application whose get_app_info runs `recipe` (lines of a make recipe,
// each after a tab) in place of its answer.
void writeApplicationRecipe(const lvxtest::ApplicationTree &app, const QByteArray &recipe)
{
    app.write({{"proj", {"LVX_DEVICE=NR10-0200"}, {}}});
    app.writeFile("Makefile", "ZV_TOOLS_DIR ?= $(ZV_TOOLS_PATHS)\ninclude $(ZV_TOOLS_DIR)/make/application.mk\n"
                              "get_app_info:\n" + recipe);
}

// A make whose answer runs on without end, or far beyond what a run keeps:
// the load ends, saying why and how much was dropped.
TEST_F(CliAcceptance, MakeAnswerBeyondWhatARunKeepsEndsTheLoadSayingSo)
{
    // The endless one's, under test, so short; long enough for the recipe to
    // start. The other ends by itself, however loaded the machine.
    const QString limit = QString::number(lvxtest::scaledMs(1000));
    // Lines of ten bytes: the line cap is reached before the byte cap.
    const qint64 fiftyMegabytes = 50 * 1024 * 1024;
    const qint64 kept = 65536 * 10;
    struct Case
    {
        const char *name;
        QByteArray recipe;
        QStringList variables;
        QString error; // a regular expression on the log; %A: the application folder
    };
    const QByteArray yes = "'" + systemProgram("yes").toUtf8() + "'";
    const Case cases[] = {
        {"endless", "\t@" + yes + "\n", {"LVX_MAKE_TIMEOUT=" + limit},
         "'make get_app_info' in directory '%A' did not finish within " + limit
             + " ms\n\\[CRT\\] [1-9][0-9]* bytes of standard output dropped, as a run keeps of each channel at "
               "most 1048576 bytes in 65536 whole lines\n"},
        {"fifty megabytes",
         "\t@" + yes + " xxxxxxxxx | '" + systemProgram("head").toUtf8() + "' -c "
             + QByteArray::number(fiftyMegabytes) + "\n",
         {},
         "'make get_app_info' in directory '%A' gave an answer too long to read: "
             + QString::number(fiftyMegabytes - kept)
             + " bytes of standard output dropped, as a run keeps of each channel at most 1048576 bytes in 65536 "
               "whole lines\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run(*s_layout);
        const lvxtest::ApplicationTree app(run.designPath("app"), s_layout->toolsDir, run.designPath("global"));
        writeApplicationRecipe(app, c.recipe);
        run.writeDesign("app/proj/d.norda", {"NR10-0200"});
        const RunResult result = run.run({"--build", "app/proj/d.norda"}, {}, c.variables);
        EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
        const QRegularExpression error(QString(c.error).replace("%A", QRegularExpression::escape(app.path())));
        EXPECT_TRUE(error.match(result.log).hasMatch()) << result.log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(app.path("proj/GeneratedSource")));
    }
}

// Loads of crafted applications through the program, each ended within one
// of the load's budgets: the projects it takes, the names and bytes its
// cache checks walk together, the time its make runs take together. The
// heavy trees are made here; the program runs once per row, each row a test
// of its own so that the shards share them.
struct LoadBudgetCase
{
    const char *name;
    std::function<void(const lvxtest::ApplicationTree &)> build;
    bool loads;
    QString said; // a regular expression on the output and the log; %A: the application folder
    // A regular expression on the program's standard error: the one cut
    // walk that each load of the run tells of there, whatever the folders.
    QString warned = {};
    // The project p0 has its libraries, where its make answer puts them: the design builds.
    bool builds = false;
    // The design opened, in the application folder, and the arguments after it.
    QString design = QStringLiteral("p0/d.norda");
    QStringList arguments = {};
    // Whether the run logs a critical message: every load refused does, and
    // so does a loaded one that leaves a file of a board unread.
    bool critical = !loads;
};

// The load's make runs together, under test, so short.
QString loadMakeLimit()
{
    return QString::number(lvxtest::scaledMs(400));
}

QList<lvxtest::TreeProject> treeProjects(int count)
{
    QList<lvxtest::TreeProject> list;
    for (int i = 0; i < count; ++i)
        list.append({"p" + QByteArray::number(i), {"LVX_DEVICE=NR10-0200"}, {}});
    return list;
}

QByteArray projectNames(int count)
{
    QByteArrayList list;
    for (int i = 0; i < count; ++i)
        list.append("p" + QByteArray::number(i));
    return list.join(' ');
}

// A make file that the cache check follows from each project and make, in a
// branch it never takes, does not read.
void includeFromEachProject(const lvxtest::ApplicationTree &app, int count, const QByteArray &file)
{
    for (int i = 0; i < count; ++i) {
        QFile makefile(app.path("p" + QString::number(i) + "/Makefile"));
        ASSERT_TRUE(makefile.open(QIODevice::Append));
        makefile.write("ifeq (a,b)\n-include " + file + "\nendif\n");
    }
}

// A chain of `length` make files, chain/0.mk including the next and so on,
// each by its absolute name: make would look for a relative one in the
// folder it runs in.
void writeMakeFileChain(const lvxtest::ApplicationTree &app, int length)
{
    for (int i = 0; i < length - 1; ++i)
        app.writeFile("chain/" + QString::number(i) + ".mk",
                      "include " + app.path("chain/" + QString::number(i + 1) + ".mk").toUtf8() + "\n");
    app.writeFile("chain/" + QString::number(length - 1) + ".mk", "");
}

// A project p0 whose make answer takes its LVX_DEPS from common.mk, which its
// make file includes through a variable; the cache holds the answer from
// before, when the libraries were listed elsewhere. The folder of the new
// answer holds the sample library's request, and the library is there.
void writeProjectWithCommonDeps(const lvxtest::ApplicationTree &app, const QByteArray &cachedDependencies)
{
    app.write({{"p0", {"LVX_DEVICE=NR10-0200", "LVX_DEPS=$(DEPS)"}, {}}});
    QFile makefile(app.path("p0/Makefile"));
    ASSERT_TRUE(makefile.open(QIODevice::Append));
    makefile.write("COMMON = ../common.mk\ninclude $(COMMON)\n");
    makefile.close();
    QList<QByteArray> cached{"LVX_DEVICE=NR10-0200", "LVX_DEPS=olddeps"};
    if (!cachedDependencies.isEmpty())
        cached.append("LVX_APPINFO_DEPENDENCIES=" + cachedDependencies);
    app.writeFile("common.mk", "DEPS = olddeps\n");
    app.writeCaches({{"p0", cached, {}}});
    app.writeFile("p0/deps/nordasample.lvx", "https://h/nordasample#release-v1.0.0#$$LOCAL$$/nordasample\n");
    ASSERT_TRUE(
        norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(), app.path("p0/libs")).hasValue());
    markAsApplicationLibrary(app.path("p0/libs/nordasample"));
}

// Project p0 requesting an asset whose props.json names its folders "gen"
// (in "ignore") and "gen/keep" (in "addme") `spellings` times each, every
// time through other links to the asset's own folder: a/b/c/d/a/b/c/gen, ...
void writeOptListSpellings(const lvxtest::ApplicationTree &app, int spellings)
{
    app.write(treeProjects(1));
    app.writeFile("p0/deps/lib.lvx", "https://h/lib#release-v1.0.0#$$LOCAL$$/lib\n");
    app.writeFile("p0/libs/lib/gen/keep/k.c", "");
    const QStringList links{"a", "b", "c", "d"};
    for (const QString &link : links)
        QFile::link(".", app.path("p0/libs/lib/" + link));
    QByteArrayList ignored;
    QByteArrayList added;
    for (int spelling = 0; spelling < spellings; ++spelling) {
        QByteArray path;
        for (int digit = 0, rest = spelling; digit < 7; ++digit, rest /= 4)
            path += links.at(rest % 4).toUtf8() + '/';
        ignored.append('"' + path + "gen\"");
        added.append('"' + path + "gen/keep\"");
    }
    app.writeFile("p0/libs/lib/props.json",
                  "{\"opt\": {\"ignore\": [" + ignored.join(',') + "], \"addme\": [" + added.join(',') + "]}}");
}

// Project p0 holding a chain of `depth` folders below "build", a file in the last.
void writeFolderChain(const lvxtest::ApplicationTree &app, int depth)
{
    app.write(treeProjects(1));
    QString chain = "p0/build";
    for (int level = 1; level <= depth; ++level)
        chain += "/d" + QString::number(level);
    app.writeFile(chain + "/file.c", "");
}

// A board of the first project whose make file's DEVICE is stale, with the
// devices of `values` to take from MPN_LIST, the design's first among them.
QByteArray boardMakefileValues(qsizetype values)
{
    return lvxtest::boardMakefileText(lvxtest::BoardMakefileShape::StaleDevices, {values, 3, 0}, "NR10-0200");
}

const QString boardDesign = QStringLiteral("p0/bsps/TARGET_KIT/d.norda");

void writeBoardOfFirstProject(const lvxtest::ApplicationTree &app, const QByteArray &makefile)
{
    app.write(treeProjects(1));
    app.writeFile("p0/bsps/TARGET_KIT/props.json", R"({"name": "board"})");
    app.writeFile("p0/bsps/TARGET_KIT/bsp.mk", makefile);
}

// Project p0 searches the folder "shared" under `spellings` names, each a
// link of its own; the folder's .zvignore holds `lines` lines naming files
// that are not there.
void searchRootUnderManyNames(const lvxtest::ApplicationTree &app, int spellings, int lines)
{
    QByteArray ignore;
    for (int i = 0; i < lines; ++i)
        ignore += "build/" + QByteArray::number(i) + ".o\n";
    app.writeFile("shared/.zvignore", ignore);
    QByteArrayList names;
    for (int i = 0; i < spellings; ++i) {
        ASSERT_TRUE(QDir().mkpath(app.path("links")));
        ASSERT_TRUE(QFile::link(app.path("shared"), app.path("links/" + QString::number(i))));
        names.append("../links/" + QByteArray::number(i));
    }
    app.write({{"p0", {"LVX_DEVICE=NR10-0200", "LVX_SEARCH=" + names.join(' ')}, {}}});
}

// Project p0 requests `requests` libraries, each a link to the one folder
// "shared/lib", whose props.json holds `propsBytes` bytes.
void requestsOfOneAsset(const lvxtest::ApplicationTree &app, int requests, int propsBytes)
{
    QByteArray props = R"({"name": "lib", "data": [)";
    for (int i = 0; props.size() < propsBytes - 40; ++i)
        props += (i ? ",\"" : "\"") + QByteArray::number(i).rightJustified(24, 'x') + '"';
    app.writeFile("shared/lib/props.json", props + "]}");
    ASSERT_TRUE(QDir().mkpath(app.path("p0/libs")));
    for (int i = 0; i < requests; ++i) {
        const QByteArray name = "l" + QByteArray::number(i);
        app.writeFile("p0/deps/" + name + ".lvx", "https://h/" + name + "#release-v1.0.0#$$LOCAL$$/" + name + "\n");
        ASSERT_TRUE(QFile::link(app.path("shared/lib"), app.path("p0/libs/" + QString::fromLatin1(name))));
    }
    app.write(treeProjects(1));
}

// Project p0 requests the library "lib", whose props.json ignores its
// folder "sub" and adds back `entries` folders inside it; p0's board, which
// the scan searches for its ignore files with the library's lists in
// place, holds `links` links to "sub".
void linksToAnIgnoredFolder(const lvxtest::ApplicationTree &app, int links, int entries)
{
    writeBoardOfFirstProject(app, "");
    app.writeFile("p0/deps/lib.lvx", "https://h/lib#release-v1.0.0#$$LOCAL$$/lib\n");
    QByteArrayList added;
    for (int i = 0; i < entries; ++i) {
        ASSERT_TRUE(QDir().mkpath(app.path("p0/libs/lib/sub/a" + QString::number(i))));
        added.append("\"sub/a" + QByteArray::number(i) + '"');
    }
    app.writeFile("p0/libs/lib/props.json",
                  R"({"opt": {"ignore": ["sub"], "addme": [)" + added.join(',') + "]}}");
    for (int i = 0; i < links; ++i)
        ASSERT_TRUE(QFile::link("../../libs/lib/sub", app.path("p0/bsps/TARGET_KIT/l" + QString::number(i))));
}

const std::vector<LoadBudgetCase> &loadBudgetCases()
{
    using lvxtest::ApplicationTree;
    static const std::vector<LoadBudgetCase> cases = {
        {"one project named 30,000 times",
         [](const ApplicationTree &app) { app.write(treeProjects(1), QByteArray("p0 ").repeated(30000)); }, true, {}},
        {"6,000 cached project folders, a second load",
         // Refused at the list: the folders would add nothing.
         [](const ApplicationTree &app) {
             app.write(treeProjects(1), projectNames(6000));
             app.writeCaches({}, projectNames(6000));
         },
         false, "the application in directory '%A' names more than 256 projects, the most that one load takes"},
        {"as many cached projects as a load takes",
         [](const ApplicationTree &app) {
             app.write(treeProjects(256));
             app.writeCaches(treeProjects(256));
         },
         true, {}},
        {"200 cached projects each including one chain of 4,094 make files",
         // Each walk takes as many names as a walk may: the chain is looked
         // up, read and walked once for the load, and every project comes
         // from its cache.
         [](const ApplicationTree &app) {
             writeMakeFileChain(app, 4094);
             app.write(treeProjects(200));
             includeFromEachProject(app, 200, "../chain/0.mk");
             app.writeCaches(treeProjects(200));
         },
         true, {}},
        {"a cached project including a make file of 16 MiB of line ends",
         [](const ApplicationTree &app) {
             app.writeFile("p0/big.mk", QByteArray(16 * 1024 * 1024, '\n'));
             app.write(treeProjects(1));
             includeFromEachProject(app, 1, "big.mk");
             app.writeCaches(treeProjects(1));
         },
         true, {}},
        {"a cached project including a make file past the cap",
         [](const ApplicationTree &app) {
             app.writeFile("p0/big.mk", QByteArray(16 * 1024 * 1024 + 1, '\n'));
             app.write(treeProjects(1));
             includeFromEachProject(app, 1, "big.mk");
             app.writeCaches(treeProjects(1));
         },
         true, "The make file '%A/p0/big.mk' cannot be read whole \\(larger than the limit of 16777216 bytes\\)"},
        {"a project named inside another",
         // It made p0 the application folder: p0's design built with p1's libraries.
         [](const ApplicationTree &app) {
             app.write({{"p0", {"LVX_DEVICE=NR10-0200"}, {}}, {"p0/p1", {"LVX_DEVICE=NR10-0200"}, {}}}, "p0 p0/p1");
         },
         false,
         "the application in directory '%A' names the project 'p0/p1' at '%A/p0/p1', which is not a folder "
         "directly in the application directory"},
        {"a project named '..'",
         // It ran make in the folder above the application.
         [](const ApplicationTree &app) { app.write(treeProjects(1), "p0 .."); }, false,
         "the application in directory '%A' names the project '\\.\\.' at '[^']+', which is not a folder directly "
         "in the application directory"},
        {"one project named as './p0' and 'p0/'",
         [](const ApplicationTree &app) { app.write(treeProjects(1), "./p0 p0/"); }, true, {}},
        {"200 cached projects each including one chain of 4,095 make files",
         // Each walk is one name past its bound: every project's make runs,
         // until their time is spent; the first cut walk is said once.
         [](const ApplicationTree &app) {
             writeMakeFileChain(app, 4095);
             app.write(treeProjects(200));
             includeFromEachProject(app, 200, "../chain/0.mk");
             app.writeCaches(treeProjects(200));
         },
         false, {},
         "The make files of '%A/p0' name more than 4096 files; the walk stopped there, and 'make get_app_info' "
         "runs in place of the cache"},
        {"a cached project including through a variable a file edited since",
         // The walk cannot follow the include: make runs, and its answer
         // names the libraries.
         [](const ApplicationTree &app) {
             writeProjectWithCommonDeps(app, {});
             app.writeFile("common.mk", "DEPS = deps\n");
         },
         true, {}, {}, true},
        {"a cached project including through a variable, its dependencies named in its answer",
         // The cache is current: it is taken, with the libraries it names (none).
         [](const ApplicationTree &app) { writeProjectWithCommonDeps(app, "Makefile ../common.mk"); }, true, {}},
        {"2,000 empty board folders",
         [](const ApplicationTree &app) {
             app.write(treeProjects(1));
             for (int board = 0; board < 2000; ++board)
                 app.writeFile("bsps/TARGET_B" + QString::number(board) + "/bsp.mk", "");
         },
         true, {}},
        {"board folders past the load's budget",
         [](const ApplicationTree &app) {
             app.write(treeProjects(1));
             for (int board = 0; board <= 4096; ++board)
                 app.writeFile("bsps/TARGET_B" + QString::number(board) + "/bsp.mk", "");
         },
         false,
         "The project scans of this load take more than 4096 board folders, the most one load may take; the scan "
         "of '%A/bsps/TARGET_B[0-9]+' stopped there"},
        {"16,000 link spellings of one folder in each opt list of a props.json",
         [](const ApplicationTree &app) { writeOptListSpellings(app, 16000); }, true, {}},
        {"one spelling of a folder in each opt list of a props.json",
         [](const ApplicationTree &app) { writeOptListSpellings(app, 1); }, true, {}},
        {"a link up past the application folder",
         [](const ApplicationTree &app) {
             app.write(treeProjects(1));
             QFile::link("../../../../../..", app.path("p0/r"));
         },
         true,
         "%A/p0/r: not searched, as it leads out of the project and application folders \\(to '[^']*'\\)"},
        {"a link to the application's board folder",
         [](const ApplicationTree &app) {
             app.write(treeProjects(1));
             app.writeFile("bsps/TARGET_B0/bsp.mk", "");
             QFile::link("../bsps", app.path("p0/r"));
         },
         true, {}},
        {"a build tree 21 folders deep",
         [](const ApplicationTree &app) { writeFolderChain(app, 21); }, true,
         "%A/p0/build(/d[0-9]+){20}: Directory depth limit exceeded"},
        {"a build tree 19 folders deep",
         [](const ApplicationTree &app) { writeFolderChain(app, 19); }, true, {}},
        {"a board make file of 600 KB whose device lines hold 45,000 values, resolved from MPN_LIST",
         // The board's part numbers are read when its design opens, which
         // takes a library.
         [](const ApplicationTree &app) { writeBoardOfFirstProject(app, boardMakefileValues(45000)); }, true,
         "MPN list=NR10-0200,m1,m2,", {}, false, boardDesign, {"-l", "<LIB>"}},
        {"a board make file past its cap",
         [](const ApplicationTree &app) { writeBoardOfFirstProject(app, boardMakefileValues(80000)); }, true,
         "Cannot read '%A/p0/bsps/TARGET_KIT/bsp.mk': larger than the limit of 1048576 bytes(.|\n)*MPN list=\n",
         {}, false, boardDesign, {"-l", "<LIB>"}, true},
        // A folder's ignore file is read once, whatever name the project
        // gives it; a file of more lines than a load takes is refused.
        {"4,000 link names of a search root with a 4,000-line .zvignore",
         [](const ApplicationTree &app) { searchRootUnderManyNames(app, 4000, 4000); }, true, {}},
        {"a search root with a .zvignore of more lines than a load takes",
         [](const ApplicationTree &app) { searchRootUnderManyNames(app, 1, 64 * 1024 + 1); }, false,
         "The project scans of this load take more than 65536 ignore and addme lines, the most one load may take; "
         "the scan of '%A/links/0' stopped there"},
        // A props.json is read once, whatever number of requests reach it; a
        // load of more requests than a load takes is refused.
        {"2,000 requests of one asset with a 704 KB props.json",
         [](const ApplicationTree &app) { requestsOfOneAsset(app, 2000, 704 * 1024); }, true, {}},
        // An ignored folder brings back its addme entries once per walk,
        // however many links lead to it.
        {"5,000 links to an ignored folder holding 5,000 addme entries",
         [](const ApplicationTree &app) { linksToAnIgnoredFolder(app, 5000, 5000); }, true, {}},
        {"5,000 links to an ignored folder holding one addme entry",
         [](const ApplicationTree &app) { linksToAnIgnoredFolder(app, 5000, 1); }, true, {}},
        {"more requests than a load takes",
         [](const ApplicationTree &app) { requestsOfOneAsset(app, 4097, 64); }, false,
         "The project scans of this load take more than 4096 asset requests, the most one load may take; the scan "
         "of '%A/p0' stopped there"},
    };
    return cases;
}

class ApplicationLoadBudget : public CliAcceptance, public ::testing::WithParamInterface<size_t>
{
};

TEST_P(ApplicationLoadBudget, EndsWithinItsBudget)
{
    const LoadBudgetCase &c = loadBudgetCases().at(GetParam());
    SCOPED_TRACE(c.name);
    CliRun run(*s_layout);
    const lvxtest::ApplicationTree app(run.designPath("app"), s_layout->toolsDir, run.designPath("global"));
    c.build(app);
    run.writeDesign("app/" + c.design, {"NR10-0200"});
    const RunResult result = run.run(QStringList{"--build", "app/" + c.design} + c.arguments, {},
                                     {"LVX_MAKE_TIMEOUT=" + loadMakeLimit()});
    // The program's log file holds the load's warnings.
    static const QRegularExpression logFile(QStringLiteral("Log file=([^\n]*)"));
    const QString all = result.out + result.log + readWhole(logFile.match(result.log).captured(1));
    if (!c.loads)
        EXPECT_EQ(result.exitCode, 1) << all.toStdString();
    if (c.builds) {
        EXPECT_EQ(result.exitCode, 0) << all.toStdString();
        EXPECT_TRUE(QFileInfo::exists(app.path("p0/GeneratedSource/design_config.h")));
    } else {
        // A loaded application names its folder in the advice on its
        // libraries; given a library, the design builds.
        EXPECT_EQ(result.out.contains("run 'make -C \"" + app.path() + "\" getlibs'") || result.exitCode == 0,
                  c.loads)
            << all.toStdString();
    }
    EXPECT_EQ(all.contains("[CRT]"), c.critical) << all.toStdString();
    const auto pattern = [&app](const QString &text) {
        return QRegularExpression(QString(text).replace("%A", QRegularExpression::escape(app.path())));
    };
    if (!c.said.isEmpty()) {
        EXPECT_TRUE(pattern(c.said).match(all).hasMatch()) << all.toStdString();
    }
    if (!c.warned.isEmpty()) {
        const QString errors = result.err + result.log;
        EXPECT_TRUE(pattern(c.warned).match(errors).hasMatch()) << errors.toStdString();
        QSet<QString> cutWalks;
        for (const QString &line : errors.split('\n')) {
            if (line.contains("runs in place of the cache"))
                cutWalks.insert(line);
        }
        EXPECT_EQ(cutWalks.size(), 1) << errors.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ApplicationLoadBudget, ::testing::Range(size_t(0), loadBudgetCases().size()));

// The children of a process, of all its threads, that have not ended.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QString tasks = "/proc/" + QString::number(pid) + "/task";
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + "/" + task + "/children");
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : file.readAll().split(' ')) {
            const auto stat = varentek::lvx::lvxqueryapi::readProcessStat(child.trimmed().toLongLong());
            if (stat && stat->state != 'Z' && stat->state != 'X')
                children.append(child.trimmed().toLongLong());
        }
    }
    return children;
}

// The processes alive (not zombies) whose environment holds `entry`, but
// configuration servers, which outlive the program by design.
QList<qint64> toolsWithEnvironmentEntry(const QByteArray &entry)
{
    QList<qint64> found;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qint64 pid = name.toLongLong();
        if (pid <= 0 || QFileInfo("/proc/" + name + "/exe").symLinkTarget().endsWith("/tesserad"))
            continue;
        QFile environment("/proc/" + name + "/environ");
        if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(entry))
            continue;
        const auto stat = varentek::lvx::lvxqueryapi::readProcessStat(pid);
        if (stat && stat->state != 'Z' && stat->state != 'X')
            found.append(pid);
    }
    return found;
}

// SIGTERM at moments from the one the program is first seen with a child
// (make's shell, perhaps before it runs) to well after make started: the
// program dies by it, and nothing of make's run is left.
TEST_F(CliAcceptance, SignalAroundMakesStartLeavesNothingRunning)
{
    const QByteArray sleep = "'" + systemProgram("sleep").toUtf8() + "'";
    // Polls of the event loop after the first child is seen.
    const int moments[] = {0, 1, 2, 3, 5, 8, 13, 21};
    for (const int moment : moments) {
        SCOPED_TRACE(moment);
        CliRun run(*s_layout);
        const lvxtest::ApplicationTree app(run.designPath("app"), s_layout->toolsDir, run.designPath("global"));
        writeApplicationRecipe(app, "\t@" + sleep + " 600 & wait\n");
        run.writeDesign("app/proj/d.norda", {"NR10-0200"});
        const QByteArray mark = "LVX_TOOL_RUN_MARK=" + QByteArray::number(::getpid()) + "-"
                                + QByteArray::number(moment);
        QProcess process;
        run.start(process, {"--build", "app/proj/d.norda"}, {}, {QString::fromLatin1(mark)});
        process.closeWriteChannel();
        ASSERT_TRUE(lvxtest::waitUntil([&] {
            return !childrenOf(process.processId()).isEmpty() || process.state() == QProcess::NotRunning;
        }));
        int polls = 0;
        lvxtest::waitUntil([&] { return polls++ >= moment; });
        ASSERT_EQ(process.state(), QProcess::Running);
        ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(lvxtest::eventWaitLimitMs));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), SIGTERM);
        QList<qint64> left;
        EXPECT_TRUE(lvxtest::waitUntil([&] { return (left = toolsWithEnvironmentEntry(mark)).isEmpty(); }))
            << left.size() << " left running";
        // Left behind only when the test fails.
        for (const qint64 pid : left)
            ::kill(pid_t(pid), SIGKILL);
    }
}

// Without the server in the tools database, the client asks the suite's
// query tool where it is. A query tool that floods, never ends or runs when
// a signal ends the program is ended with everything it started; the load
// fails, naming the tool and the limit. One that answers still leads to the
// server.
struct QueryToolCase
{
    const char *name;
    QByteArray script; // after "#!/bin/sh\n"; <ANSWER>: the line naming the server
    QString limit; // LVX_QUERY_TOOL_TIMEOUT; empty: unset
    int signalNumber; // sent once the script's sleeper runs; 0: the run ends by itself
    int exitCode;
    // A regular expression on the whole standard output; %Q: the query tool,
    // %L: the limit.
    QString out;
};

std::vector<QueryToolCase> queryToolCases()
{
    const QByteArray sleeper = "sleep 600 & echo $! > \"$0.sleeper\"; wait\n";
    const QString failed = "ERROR: Error loading file\\. lvxquery failed '%Q --alltools' ";
    const QString timedOut = failed + "did not finish within %L ms \\(the limit is set by LVX_QUERY_TOOL_TIMEOUT\\)";
    const QString dropped = " bytes of standard output dropped, as a run keeps of each channel at most 1048576 "
                            "bytes in 65536 whole lines";
    const QString end = " \\[d\\.norda\\]\n\n";
    return {
        {"answers", "<ANSWER>", {}, 0, 0, ""},
        // What it leaves behind, holding its output, ends with it.
        {"answers_leaving_a_sleeper", "sleep 600 & echo $! > \"$0.sleeper\"\n<ANSWER>", {}, 0, 0, ""},
        {"floods_then_ends", "<ANSWER>yes | head -c 4000000\n", {}, 0, 1,
         failed + "gave an answer too long to read: [1-9][0-9]*" + dropped + end},
        // Under test, so short.
        {"floods_for_ever", "<ANSWER>yes\n", "300", 0, 1, timedOut + "; [1-9][0-9]*" + dropped + end},
        // Long enough for the sleeper to start.
        {"sleeps", sleeper, QString::number(lvxtest::scaledMs(500)), 0, 1, timedOut + end},
        {"sleeps_and_the_program_is_ended_by_SIGTERM", sleeper, {}, SIGTERM, SIGTERM, ""},
    };
}

class CliQueryTool : public ::testing::TestWithParam<QueryToolCase>
{
protected:
    // The layout's tools database does not name the server.
    static void SetUpTestSuite()
    {
        s_layout = new CliLayout;
        EXPECT_TRUE(QFile::remove(s_layout->toolsDir + "/tesserad/props.json"));
    }
    static void TearDownTestSuite()
    {
        delete s_layout;
        s_layout = nullptr;
    }
    static CliLayout *s_layout;
};
CliLayout *CliQueryTool::s_layout = nullptr;

TEST_P(CliQueryTool, EndsWithinItsBoundsLeavingNothingRunning)
{
    const QueryToolCase &c = GetParam();
    const QString queryTool = s_layout->toolsDir + "/lvxquery/lvxquery";
    const QByteArray answer = "echo 'ZV_TOOL_tesserad_EXE_ABS=" + s_layout->toolsDir.toUtf8() + "/tesserad/tesserad'\n";
    lvxtest::writeTextFile(queryTool, "#!/bin/sh\n" + QByteArray(c.script).replace("<ANSWER>", answer));
    QFile::setPermissions(queryTool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::remove(queryTool + ".sleeper");
    CliRun run(*s_layout);
    run.writeDesign("d.norda", {"NR10-0200"});
    // Every process of the run carries it.
    const QByteArray mark = "LVX_TOOL_RUN_MARK=" + QByteArray::number(::getpid()) + "-" + c.name;
    QStringList variables{QString::fromLatin1(mark)};
    if (!c.limit.isEmpty())
        variables.append("LVX_QUERY_TOOL_TIMEOUT=" + c.limit);
    QProcess process;
    if (c.signalNumber != 0)
        lvxtest::startWithoutCoreFile(process);
    run.start(process, {"-b", "d.norda", "-l", "<LIB>"}, {}, variables);
    process.closeWriteChannel();
    if (c.signalNumber != 0) {
        ASSERT_TRUE(lvxtest::waitUntil([&] {
            return QFileInfo(queryTool + ".sleeper").size() > 0 || process.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(process.state(), QProcess::Running);
        ::kill(pid_t(process.processId()), c.signalNumber);
    }
    const bool ended = process.waitForFinished(lvxtest::eventWaitLimitMs);
    EXPECT_TRUE(ended);
    if (!ended) {
        process.kill();
        process.waitForFinished(lvxtest::eventWaitLimitMs);
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError()).remove(CliRun::echoLine());
    if (c.signalNumber != 0) {
        // For a child that died by a signal, QProcess gives its number.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << err.toStdString();
    } else {
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        const QString expected = QString(c.out)
                                     .replace("%Q", QRegularExpression::escape(queryTool))
                                     .replace("%L", c.limit);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(out).hasMatch())
            << out.toStdString();
        EXPECT_EQ(err.toStdString(), c.exitCode == 0 ? "" : "ERROR: Failed to load 'd.norda'.\n");
    }
    EXPECT_EQ(process.exitCode(), c.exitCode) << out.toStdString() << err.toStdString();
    EXPECT_EQ(QFileInfo::exists(run.designPath("GeneratedSource")), c.exitCode == 0);
    QList<qint64> left;
    EXPECT_TRUE(lvxtest::waitUntil([&] { return (left = toolsWithEnvironmentEntry(mark)).isEmpty(); }))
        << left.size() << " left running";
    // Left behind only when the test fails.
    for (const qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(CliAcceptance, CliQueryTool, ::testing::ValuesIn(queryToolCases()),
                         [](const ::testing::TestParamInfo<QueryToolCase> &info) { return info.param.name; });

// The peak resident set of a running process, from the system's record.
qint64 peakMemoryOf(qint64 pid)
{
    QFile status("/proc/" + QString::number(pid) + "/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Eight times the answer past the cap leaves the program's peak memory
// where it was: what a run does not keep, it does not hold. Taken once make
// has written everything, while the recipe waits for the test.
TEST_F(CliAcceptance, MakeAnswerEightTimesAsLongLeavesThePeakFlat)
{
    const qint64 smaller = 6553600;
    const qint64 larger = 8 * smaller;
    const QByteArray touch = "'" + systemProgram("touch").toUtf8() + "'";
    const QByteArray cat = "'" + systemProgram("cat").toUtf8() + "'";
    qint64 peaks[2] = {0, 0};
    for (const int index : {0, 1}) {
        const qint64 bytes = index == 0 ? smaller : larger;
        SCOPED_TRACE(bytes);
        CliRun run(*s_layout);
        const lvxtest::ApplicationTree app(run.designPath("app"), s_layout->toolsDir, run.designPath("global"));
        writeApplicationRecipe(app, "\t@'" + systemProgram("yes").toUtf8() + "' xxxxxxxxx | '"
                                        + systemProgram("head").toUtf8() + "' -c " + QByteArray::number(bytes)
                                        + "; " + touch + " printed; " + cat + " release > /dev/null\n");
        ASSERT_EQ(::mkfifo(QFile::encodeName(app.path("release")).constData(), 0600), 0);
        run.writeDesign("app/proj/d.norda", {"NR10-0200"});
        QProcess process;
        // Freed memory is not held back by the sanitizer: the peak is what
        // the program holds.
        run.start(process, {"--build", "app/proj/d.norda"}, {}, {"ASAN_OPTIONS=quarantine_size_mb=1"});
        process.closeWriteChannel();
        ASSERT_TRUE(lvxtest::waitUntil([&] {
            return QFileInfo::exists(app.path("printed")) || process.state() == QProcess::NotRunning;
        }));
        peaks[index] = peakMemoryOf(process.processId());
        {
            // Opened once the recipe reads it; closed, it lets the recipe end.
            QFile release(app.path("release"));
            EXPECT_TRUE(release.open(QIODevice::WriteOnly));
        }
        EXPECT_TRUE(process.waitForFinished(lvxtest::eventWaitLimitMs));
        EXPECT_EQ(process.exitCode(), 1);
        ASSERT_GT(peaks[index], 0);
    }
    EXPECT_LT(peaks[1] - peaks[0], (larger - smaller) / 4)
        << "peaks " << peaks[0] / 1024 << " KiB and " << peaks[1] / 1024 << " KiB";
}

// Make writes the name of the application's project in two writes that cut
// its letter in two: the project loaded is the one of that name.
TEST_F(CliAcceptance, ProjectNameSplitBetweenReadsLoadsThatProject)
{
    CliRun run(*s_layout);
    const QByteArray project = "proj_\xC3\xA9";
    const lvxtest::ApplicationTree app(run.designPath("app"), s_layout->toolsDir, run.designPath("global"));
    app.write({{project, {"LVX_DEVICE=NR10-0200"}, {}}});
    const QString folder = QString::fromUtf8(project);
    app.writeFile(folder + "/deps/nordasample.lvx", "https://h/nordasample#release-v1.0.0#$$LOCAL$$/nordasample\n");
    ASSERT_TRUE(norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(), app.path(folder + "/libs"))
                    .hasValue());
    markAsApplicationLibrary(app.path(folder + "/libs/nordasample"));
    const QByteArray projects = "LVX_PROJECTS=" + project + "\n";
    const QByteArray split = "\t@'" + QByteArray(LVX_RUNNER_CHILD) + "' split out "
                             + QByteArray::number(projects.indexOf('\xC3') + 1) + " " + projects.toHex() + "\n";
    app.writeFile("Makefile",
                  "ZV_TOOLS_DIR ?= $(ZV_TOOLS_PATHS)\ninclude $(ZV_TOOLS_DIR)/make/application.mk\n"
                      + lvxtest::getAppInfoMakefile({"LVX_TYPE=APPLICATION", "LVX_QUERY=1",
                                                     "LVX_TOOLS_DIR=" + s_layout->toolsDir.toUtf8(),
                                                     "LVX_BUILD_SUPPORT=app-support"},
                                                    split));
    run.writeDesign("app/" + folder + "/d.norda", {"NR10-0200"});
    const RunResult result = run.run({"--build", "app/" + folder + "/d.norda"});
    EXPECT_EQ(result.exitCode, 0) << result.out.toStdString() << result.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(app.path(folder + "/GeneratedSource/design_config.h")));
}

} // namespace

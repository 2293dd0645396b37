// A `setupdesk-cli --build` run against a stand-in server that is already
// running, next to a minimal client that joins it and only initializes,
// lists the devices and generates code. Goal: the build run takes at most
// three times as long as the minimal client in the same run.

#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/librarywriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// One design and library, and a server kept alive by a long idle time.
struct BuildRunSetup
{
    BuildRunSetup()
    {
        for (const char *folder : {"home", "tmp", "run", "design"})
            QDir().mkpath(root.filePath(folder));
        QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        norda::devicedbgen::writeLibrary(norda::devicedbgen::smallPresetLibrary(), root.filePath("library"));
        library = root.filePath("library/nordasample/devicesupport.xml");
        QFile marker(library);
        if (!marker.open(QIODevice::WriteOnly))
            std::abort();
        marker.write("<DeviceSupportLibrary displayName=\"Sample\"/>\n");
        marker.close();
        design = root.filePath("design/d.norda");
        QFile file(design);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write("<design formatVersion=\"2\">\n  <devices>\n    <device id=\"device0\" mpn=\"NR10-0200\" "
                   "category=\"mcu\"/>\n  </devices>\n  <personalities/>\n</design>\n");
        file.close();
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root.filePath("home"));
        environment.insert("TMPDIR", root.filePath("tmp"));
        environment.insert("XDG_RUNTIME_DIR", root.filePath("run"));
        environment.insert("LVX_STANDIN_IDLE_MS", "600000");
        environment.remove("LVX_STANDIN_FAULTS");
        // The first run starts the server; every measured run joins it.
        if (runMinimalClient() != 0)
            std::abort();
    }

    ~BuildRunSetup()
    {
        // The server ends with its lock's process.
        QFile lock(design + ".lock");
        if (lock.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : lock.readAll().split('\n')) {
                if (line.startsWith("PID="))
                    QProcess::execute("kill", {QString::fromLatin1(line.mid(4))});
            }
        }
    }

    int run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(root.filePath("design"));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        process.waitForFinished(-1);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    int runCli() const { return run(LVX_SETUPDESK_CLI, {"--build", "d.norda", "--library", library}); }
    int runMinimalClient() const { return run(LVX_MINIMAL_CLIENT, {LVX_TOOLS_FOLDER, design, library}); }

    QTemporaryDir root;
    QString library;
    QString design;
    QProcessEnvironment environment;
};

BuildRunSetup &setup()
{
    static BuildRunSetup shared;
    return shared;
}

void BM_CliBuildRun(benchmark::State &state)
{
    for (auto _ : state) {
        if (setup().runCli() != 0)
            state.SkipWithError("the build run failed");
    }
}

void BM_MinimalClientRun(benchmark::State &state)
{
    for (auto _ : state) {
        if (setup().runMinimalClient() != 0)
            state.SkipWithError("the minimal client failed");
    }
}

BENCHMARK(BM_MinimalClientRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliBuildRun)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

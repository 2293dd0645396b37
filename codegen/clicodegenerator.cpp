#include "codegen/clicodegenerator.h"

#include "codegen/configfilemanager.h"
#include "queryapi/nativepath.h"
#include "queryapi/platform.h"
#include "queryapi/tools/lvxrunnerprocess.h"
#include "queryapi/tools/processgroup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <optional>

namespace norda::config_toolkit::config_hw::codegen {

namespace {

// The option names of the configurators' shared command line.
const QString &configOption()
{
    static const QString option = QStringLiteral("--config");
    return option;
}

const QString &outputDirOption()
{
    static const QString option = QStringLiteral("--output-dir");
    return option;
}

const QString &cleanOption()
{
    static const QString option = QStringLiteral("--clean");
    return option;
}

constexpr qsizetype kMaxRecordedOutput = 16384;

QString resolveProgramPath(const QString &toolPath)
{
    if (!toolPath.isEmpty() && QDir::isAbsolutePath(toolPath))
        return toolPath;
    // None beside a program named in bytes that are no text: the text
    // would name another's.
    const std::optional<QString> program = varentek::lvx::lvxqueryapi::applicationFile().text();
    if (!program)
        return QString();
    const QFileInfo self(*program);
    const QString name = toolPath.isEmpty() ? self.baseName() + QStringLiteral("-cli") : toolPath;
    return self.dir().filePath(name + varentek::lvx::lvxqueryapi::executableSuffix());
}

} // namespace

ZvCliCodeGenerator::ZvCliCodeGenerator(const QString &toolPath, QObject *parent, ZvCliCodeGeneratorTimeouts timeouts)
    : QObject(parent)
    , m_programPath(resolveProgramPath(toolPath))
    , m_timeouts(timeouts)
{}

ZvStatus ZvCliCodeGenerator::clean(const QDir &outputFolder)
{
    return runGenerator(cleanArguments(outputFolder));
}

ZvStatus ZvCliCodeGenerator::generate(const QDir &outputFolder)
{
    return runGenerator(generateArguments(outputFolder));
}

QStringList ZvCliCodeGenerator::cleanArguments(const QDir &outputFolder) const
{
    return {outputDirOption(), outputFolder.absolutePath(), cleanOption()};
}

QStringList ZvCliCodeGenerator::generateArguments(const QDir &outputFolder) const
{
    return {outputDirOption(), outputFolder.absolutePath()};
}

ZvStatus ZvCliCodeGenerator::runGenerator(const QStringList &extraArguments)
{
    if (m_configFilePath.isEmpty())
        return failureStatus(
            QStringLiteral("Code generation skipped because configuration file path was not specified"));

    QStringList arguments{configOption(), m_configFilePath};
    arguments += extraArguments;

    // The record starts with the command line; the quoting is for reading only.
    QString output = quoteArgument(m_programPath) + QLatin1Char('\n') + quoteArguments(arguments).join(QLatin1Char(' '))
                     + QLatin1Char('\n');
    // One decoder for the whole run, so that a character split between two
    // reads comes out whole. Both outlive the process and its signals.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A group of its own, tracked while it runs: the time-out and an
    // interrupted program end the generator with everything it started.
    varentek::lvx::lvxqueryapi::LvxRunnerProcess process;
    process.newProcessGroup = true;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    bool recordFull = false;
    const auto collectOutput = [&] {
        // Always read, so that a talkative program never blocks on a full pipe.
        const QString text = decoder.decode(process.readAllStandardOutput());
        if (recordFull)
            return;
        output += text;
        if (output.size() >= kMaxRecordedOutput) {
            output.truncate(kMaxRecordedOutput);
            // Never the first half of a letter beyond the basic plane.
            if (output.back().isHighSurrogate())
                output.chop(1);
            recordFull = true;
        }
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, collectOutput);

    qint64 group = 0;
    {
        // A signal that ends the program meanwhile waits until the group is
        // tracked, and then ends it.
        const varentek::lvx::lvxqueryapi::TerminationSignalsDeferred deferred;
        if (deferred.programEnding())
            return failureStatus(QStringLiteral("%1: not started, the program is ending"), m_programPath);
        process.start(m_programPath, arguments, QIODevice::ReadWrite);
        group = process.processId();
        varentek::lvx::lvxqueryapi::trackProcessGroup(group);
        varentek::lvx::lvxqueryapi::waitUntilChildLeadsItsGroup(group);
    }
    if (!process.waitForStarted(int(m_timeouts.start.count()))) {
        varentek::lvx::lvxqueryapi::untrackProcessGroup(group);
        return failureStatus(QStringLiteral("%1: %2"), process.program(), process.errorString());
    }

    const bool finished = process.waitForFinished(int(m_timeouts.finish.count()));
    if (finished) {
        varentek::lvx::lvxqueryapi::untrackProcessGroup(group);
    } else {
        varentek::lvx::lvxqueryapi::endTrackedProcessGroup(group, int(m_timeouts.finish.count()));
        // Killed, it ends at once; the wait only collects it.
        process.waitForFinished(-1);
    }
    collectOutput();
    if (!finished)
        return failureStatus(QStringLiteral("%1: Timed out\n\n%2"), process.program(), output);
    if (process.exitCode() == 0)
        return successStatus();
    return failureStatus(QStringLiteral("%1: Failed with exit code %2\n\n%3")
                             .arg(process.program(), QString::number(process.exitCode()), output));
}

ZvCliCodeGenerator *createCliCodeGenerator(IZvConfigFileManager *manager, const QString &toolPath,
                                           ZvCliCodeGeneratorTimeouts timeouts)
{
    auto *generator = new ZvCliCodeGenerator(toolPath, manager, timeouts);
    attachCodeGenerator(generator, manager);
    return generator;
}

void attachCodeGenerator(ZvCliCodeGenerator *generator, IZvConfigFileManager *manager)
{
    manager->setCodeGenerator(generator);
    generator->setConfigFilePath(manager->configFilePath());
    QObject::connect(manager, &IZvConfigFileManager::configFilePathModified, generator,
                     [generator, manager] { generator->setConfigFilePath(manager->configFilePath()); });
    // The connection goes with the manager, so a manager being destroyed
    // (and deleting the generator as its child) is never called back.
    QObject::connect(generator, &QObject::destroyed, manager, [manager] { manager->setCodeGenerator(nullptr); });
}

QString quoteArgument(const QString &text)
{
    if (text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t')))
        return QLatin1Char('"') + text + QLatin1Char('"');
    return text;
}

QStringList quoteArguments(const QStringList &texts)
{
    QStringList quoted;
    quoted.reserve(texts.size());
    for (const QString &text : texts)
        quoted << quoteArgument(text);
    return quoted;
}

} // namespace norda::config_toolkit::config_hw::codegen

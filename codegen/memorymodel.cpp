#include "codegen/memorymodel.h"

#include "codegen/codegenservices.h"
#include "codegen/memoryexportsource.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/views/memorywounding.h"
#include "queryapi/filehelpers.h"
#include "queryapi/outsidetree.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/failedtoolruns.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tool.h"
#include "toolkit/logcategories.h"
#include "toolkit/texthelpers.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryFile>

#include <limits>
#include <optional>

#include <fcntl.h>

namespace norda::config_toolkit::memory {

using devicedb::viewhobto::memory::ZvHwMemories;
using devicedb::viewhobto::memory::ZvHwMemoryPointer;
using varentek::lvx::lvxqueryapi::FailedToolRuns;
using varentek::lvx::lvxqueryapi::Program;
using varentek::lvx::lvxqueryapi::ProgramProfile;
using varentek::lvx::lvxqueryapi::ProgramRunner;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

// "GeneratedSource/<name>.memory-export" beside the configuration file.
QString exportCachePath(const QFileInfo &configFile)
{
    return QDir(configFile.absolutePath())
        .filePath(QStringLiteral("GeneratedSource/%1.memory-export").arg(configFile.fileName()));
}

QDateTime modificationTime(const QString &path)
{
    return QFileInfo(path).lastModified();
}

// The tool by which the run remembers a failed export of the program
// (FailedToolRuns).
QString exportTool(const Program &program)
{
    return QStringLiteral("memory export ") + program.shortName;
}

void logOutputLines(const QStringList &lines)
{
    if (!lines.isEmpty())
        qCCritical(loggingCategoryLocal()).noquote() << lines.join(QLatin1Char('\n'));
}

// The design's folder, from whose handle the cache and its record are
// reached, and the cache's name in it.
struct CacheInTree
{
    varentek::lvx::lvxqueryapi::OutsideTree tree;
    std::optional<QByteArray> name;

    explicit CacheInTree(const QString &cachePath)
    {
        const QString designFolder = QFileInfo(QFileInfo(cachePath).absolutePath()).absolutePath();
        tree = varentek::lvx::lvxqueryapi::OutsideTree::open(designFolder);
        name = varentek::lvx::lvxqueryapi::OutsideTree::relativeNameOf(designFolder, cachePath);
    }
    std::optional<QByteArray> recordName() const
    {
        return name ? std::optional<QByteArray>(*name + ".source") : std::nullopt;
    }
};

// Whether the cache was made from the configuration file as it is now: its
// record, beside it, names the file's present size, time and content. A
// missing or unreadable record made nothing the cache could be trusted for.
bool cacheMadeFrom(const QString &cachePath, const QFileInfo &configFile)
{
    const CacheInTree cache(cachePath);
    const std::optional<QByteArray> recordName = cache.recordName();
    QByteArray text;
    if (!recordName || !cache.tree.readWhole(*recordName, memoryExportSourceLimit, text).ok())
        return false;
    const std::optional<MemoryExportSource> recorded = MemoryExportSource::fromText(text);
    return recorded && recorded == MemoryExportSource::ofFile(configFile.absoluteFilePath());
}

// Replaces the cache by a copy of the export, written whole so that a crash
// never leaves a truncated cache that would look newer than its
// configuration file, followed by the record of what it was made from
// (`source`, none when that could not be read). A missing "GeneratedSource"
// folder is not made. The cache lies in the design's folder, which may be a
// clone: it is written through that folder's handle, and a link where it
// stands goes itself.
void refreshCache(const QString &exportPath, const QString &cachePath, const std::optional<MemoryExportSource> &source)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const CacheInTree cache(cachePath);
    const queryapi::OutsideTree &tree = cache.tree;
    const std::optional<QByteArray> &name = cache.name;
    const std::optional<QByteArray> recordName = cache.recordName();
    // The stale record goes first, so that no cache is ever served on it.
    if (const queryapi::TreeResult removed = recordName ? tree.remove(*recordName) : queryapi::TreeResult();
        !removed.ok()) {
        qCDebug(loggingCategoryLocal()).noquote()
            << QStringLiteral("Failed to remove stale file %1").arg(memoryExportSourcePath(cachePath));
        return;
    }
    // The stale cache goes next: a failed copy must not leave it looking current.
    if (const queryapi::TreeResult removed = name ? tree.remove(*name) : queryapi::TreeResult(); !removed.ok()) {
        qCDebug(loggingCategoryLocal()).noquote() << QStringLiteral("Failed to remove stale file %1").arg(cachePath);
        return;
    }
    // The export is the program's own temporary file.
    const queryapi::TreeFile exported(::open(QFile::encodeName(exportPath).constData(), O_RDONLY | O_CLOEXEC));
    const queryapi::TreeResult written = name && exported.isOpen()
                                             ? tree.writeWhole(*name, exported)
                                             : queryapi::TreeResult::failure(cachePath, QStringLiteral("not written"));
    if (!written.ok()) {
        qCDebug(loggingCategoryLocal()).noquote() << QStringLiteral("Failed to copy '%1' to '%2'").arg(exportPath, cachePath);
        return;
    }
    if (source && recordName && !tree.writeWhole(*recordName, source->toText()).ok()) {
        qCDebug(loggingCategoryLocal()).noquote()
            << QStringLiteral("Failed to write %1").arg(memoryExportSourcePath(cachePath));
    }
}

QString errorLines(const QueryAPIErrorList &errors)
{
    QStringList lines;
    for (const QueryAPIError &error : errors)
        lines << error.messageLines();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

LvxMemoryModel::LvxMemoryModel(const devicedb::ZvDcDevice *device, const QFileInfo &designFile,
                               std::chrono::milliseconds exportTimeout)
    : m_device(device)
    , m_designFile(designFile)
    , m_exportTimeout(exportTimeout)
{
    const std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> database = codegen::toolsDatabase();
    if (!database)
        return;
    for (const std::shared_ptr<varentek::lvx::lvxqueryapi::Tool> &tool : database->tools()) {
        for (const std::shared_ptr<Program> &program : tool->programs()) {
            if (program->exportMemory.isEmpty())
                continue;
            MemoryExportEntry entry;
            entry.program = program;
            m_entries.append(std::move(entry));
        }
    }
}

QFileInfo LvxMemoryModel::configFileFor(const Program &program) const
{
    const QDir folder(m_designFile.absolutePath());
    // Up to the first dot: "board.rev2.norda" has the files "board.<extension>".
    const QString baseName = m_designFile.fileName().section(QLatin1Char('.'), 0, 0);
    for (const QString &extension : program.extensions) {
        // Joined as text: a design named ":x" has its files beside it, not in resources.
        const QFileInfo candidate(
            varentek::lvx::lvxqueryapi::pathInFolder(folder, baseName + QLatin1Char('.') + extension));
        if (candidate.isFile())
            return candidate;
    }
    return QFileInfo();
}

ZvResultOrError<ZvHwMemories> LvxMemoryModel::loadMemories()
{
    const ZvResultOrError<ZvHwMemories> &deviceMemories = m_device->memoryData();
    if (deviceMemories.status().code() != 0) {
        return failureStatus(QStringLiteral("No memory data available for device \"%1\": %2"), m_device->name(),
                             deviceMemories.status().message());
    }
    if (deviceMemories.value().memoryIds().isEmpty())
        return m_mergedMemories;

    bool changed = false;
    for (MemoryExportEntry &entry : m_entries) {
        const QFileInfo configFile = configFileFor(*entry.program);
        if (configFile.filePath().isEmpty()) {
            entry.configTimestamp = QDateTime::currentDateTimeUtc();
            changed = changed || !entry.memories.memoryIds().isEmpty();
            entry.memories = ZvHwMemories();
            continue;
        }
        // The time the export is made from, read before it runs: a file
        // edited while the program runs is exported again next time.
        const QDateTime configTime = modificationTime(configFile.filePath());
        if (configTime == entry.configTimestamp)
            continue;
        ZvResultOrError<ZvHwMemories> exported = exportMemories(entry.program, configFile);
        entry.status = exported.status();
        entry.configTimestamp = configTime;
        if (exported.hasValue()) {
            entry.memories = std::move(exported).value();
            changed = true;
        } else {
            changed = changed || !entry.memories.memoryIds().isEmpty();
            entry.memories = ZvHwMemories();
            qCCritical(loggingCategoryLocal()).noquote() << exported.status().message();
        }
    }
    if (changed)
        m_mergedMemories = ZvHwMemories();

    if (m_mergedMemories.memoryIds().isEmpty()) {
        ZvResultOrError<ZvHwMemories> merged = mergeEntries();
        if (!merged.hasValue())
            return merged.status();
        m_mergedMemories = std::move(merged).value();
    }
    return m_mergedMemories;
}

ZvResultOrError<ZvHwMemories> LvxMemoryModel::mergeEntries() const
{
    QList<ZvHwMemoryPointer> exported;
    QSet<QString> taken;
    QSet<QString> duplicates;
    QStringList duplicateOrder;
    for (const MemoryExportEntry &entry : m_entries) {
        for (const QString &memoryId : entry.memories.memoryIds()) {
            // Exported physical memories are never merged.
            if (!entry.memories.externalMemory(memoryId))
                continue;
            if (taken.contains(memoryId)) {
                if (!duplicates.contains(memoryId)) {
                    duplicates.insert(memoryId);
                    duplicateOrder.append(memoryId);
                }
                continue;
            }
            taken.insert(memoryId);
            exported.append(entry.memories.memories().value(memoryId));
        }
    }
    if (!duplicateOrder.isEmpty()) {
        return failureStatus(QStringLiteral("Duplicate memory ID: %1"),
                             QLocale::system().createSeparatedList(duplicateOrder));
    }
    return m_device->memoryData().value().withMemories(exported);
}

ZvResultOrError<ZvHwMemories> LvxMemoryModel::exportMemories(const std::shared_ptr<Program> &program,
                                                             const QFileInfo &configFile)
{
    const QString cachePath = exportCachePath(configFile);
    const QFileInfo cache(cachePath);
    // Beyond the time rule, the cache must have been made from the
    // configuration as it is now (see MemoryExportSource).
    if (cache.isFile() && cache.lastModified() >= modificationTime(configFile.filePath())
        && cacheMadeFrom(cachePath, configFile)) {
        const auto cached = devicedb::viewhobto::memory::readMemoriesFile(cachePath, false);
        if (cached.hasValue()) {
            qCDebug(loggingCategoryLocal()).noquote()
                << QStringLiteral("Using cached memory export data from %1").arg(cache.absoluteFilePath());
            return wounded(*cached.value());
        }
        qCDebug(loggingCategoryLocal()).noquote()
            << QStringLiteral("Failed to read %1: %2").arg(cachePath, cached.status().message());
    }
    return runExport(*program, configFile, cachePath);
}

ZvResultOrError<ZvHwMemories> LvxMemoryModel::runExport(const Program &program, const QFileInfo &configFile,
                                                        const QString &cachePath) const
{
    varentek::lvx::lvxqueryapi::ILumivexEnv *environment = codegen::queryEnvironment();
    if (!environment)
        return failureStatus(QStringLiteral("Lumivex environment not initialized"));
    // An export that failed or hung for this file is not waited for a second
    // time; its failure was reported then.
    if (FailedToolRuns::failedBefore(exportTool(program), configFile.absoluteFilePath())) {
        return failureStatus(QStringLiteral("%1 failed earlier in this run for '%2'; it is not run again"),
                             program.exe, configFile.absoluteFilePath());
    }

    const QString temporary = varentek::lvx::lvxqueryapi::temporaryFolder();
    if (temporary.isEmpty()) {
        return failureStatus(QStringLiteral("%1: cannot make its output file: %2"), program.exe,
                             varentek::lvx::lvxqueryapi::missingTemporaryFolderText());
    }
    // The short name comes from a tool's description: as an identifier it
    // cannot lead the file out of the temporary folder.
    QTemporaryFile output(QDir(temporary).filePath(varentek::lvx::shared_toolkit::toIdentifier(program.shortName)
                                                   + QStringLiteral(".XXXXXX")));
    if (!output.open())
        return failureStatus(QStringLiteral("%1: %2"), output.fileName(), output.errorString());
    output.close();

    // Taken before the program runs: an edit while it runs is newer than the export.
    const std::optional<MemoryExportSource> source = MemoryExportSource::ofFile(configFile.absoluteFilePath());
    const QMap<QString, QString> macros{{QStringLiteral("CONFIG_FILE"), configFile.absoluteFilePath()},
                                        {QStringLiteral("OUTPUT_FILE"), output.fileName()}};
    QueryAPIErrorList errors;
    const std::shared_ptr<ProgramRunner> runner = program.createRunnerWithMacros(
        ProgramProfile::ExportMemory, environment, macros, errors, nullptr);
    if (!runner) {
        return failureStatus(QStringLiteral("Failed to evaluate arguments for %1: %2"), program.shortName,
                             errorLines(errors));
    }

    qCInfo(loggingCategoryLocal()) << "Obtaining exported memories..." << runner->commandLine();
    varentek::lvx::lvxqueryapi::Runner &process = *runner->runner();
    process.setOutputMode(false, true);
    process.setTimeout(int(std::min<qint64>(m_exportTimeout.count(), std::numeric_limits<int>::max())));
    runner->start(ProgramRunner::Wait);
    // Its answer is the file; what it prints is only kept for the log.
    const QString dropped = process.droppedOutputText();
    if (!dropped.isEmpty())
        qCWarning(loggingCategoryLocal()).noquote() << QStringLiteral("%1: %2").arg(program.exe, dropped);

    // A program that exited by itself with a code failed; one that never
    // started, crashed or was killed at the time-out did not run to its end.
    if (!process.success())
        FailedToolRuns::remember(exportTool(program), configFile.absoluteFilePath());
    if (process.exitedNormally() && process.exitCode() != 0) {
        logOutputLines(process.standardOutputLines());
        if (!dropped.isEmpty())
            return failureStatus(QStringLiteral("%1 exited with code %2; %3")
                                     .arg(program.exe, QString::number(process.exitCode()), dropped));
        return failureStatus(QStringLiteral("%1 exited with code %2"), program.exe,
                             QString::number(process.exitCode()));
    }
    if (!process.errorText().isEmpty()) {
        logOutputLines(process.standardOutputLines());
        return failureStatus(QStringLiteral("%1: %2"), program.exe, process.errorText());
    }

    const auto read = devicedb::viewhobto::memory::readMemoriesFile(output.fileName(), false);
    if (!read.hasValue()) {
        return failureStatus(QStringLiteral("%1: memory data not valid: %2"), program.exe,
                             read.status().message());
    }
    refreshCache(output.fileName(), cachePath, source);
    return wounded(*read.value());
}

ZvResultOrError<ZvHwMemories> LvxMemoryModel::wounded(const ZvHwMemories &memories) const
{
    return devicedb::viewhobto::memory::applyWoundingToMemories(memories, *m_device);
}

QList<ZvStatus> LvxMemoryModel::exportErrors() const
{
    QList<ZvStatus> errors;
    for (const MemoryExportEntry &entry : m_entries) {
        if (entry.status.code() != 0)
            errors.append(entry.status);
    }
    return errors;
}

} // namespace norda::config_toolkit::memory

#pragma once

#include "devicedb/views/memories.h"
#include "foundation/resultorerror.h"
#include "foundation/status.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QObject>

#include <chrono>
#include <memory>

namespace varentek::lvx::lvxqueryapi {
class Program;
}

namespace norda::config_toolkit::devicedb {
class ZvDcDevice;
}

namespace norda::config_toolkit::memory {

// One memory-export program of the installed tools and what it exported last.
struct MemoryExportEntry
{
    // The configuration file's modification time at the last export, or
    // the moment of the last check when there was no configuration file.
    QDateTime configTimestamp = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    std::shared_ptr<varentek::lvx::lvxqueryapi::Program> program;
    // Empty after a failed export and while the configuration file is missing.
    devicedb::viewhobto::memory::ZvHwMemories memories;
    ZvStatus status = successStatus();
};

// The memory map of one device of one design: the device's own memories and
// the external memories that the tools' export programs write for their
// configuration files beside the design. Exports run only when a
// configuration file changed; their output is cached in the
// "GeneratedSource" folder beside it, when there is one.
class LvxMemoryModel : public QObject
{
    Q_OBJECT

public:
    // Generous: an export ends within seconds, but one that hangs must not
    // hang the opening of the design for ever.
    static constexpr std::chrono::milliseconds defaultExportTimeout = std::chrono::minutes(10);

    // One entry per export program of the tool database, in database order.
    // The device must outlive the model.
    LvxMemoryModel(const devicedb::ZvDcDevice *device, const QFileInfo &designFile,
                   std::chrono::milliseconds exportTimeout = defaultExportTimeout);

    // Runs the exports that are due and merges the device's memories with
    // every exported external memory. A failed export only leaves its
    // programs' memories out (see exportErrors); duplicate IDs fail.
    ZvResultOrError<devicedb::viewhobto::memory::ZvHwMemories> loadMemories();

    // The program's memories for the configuration file, from the cache when
    // it is not older than the file, else by running the program.
    ZvResultOrError<devicedb::viewhobto::memory::ZvHwMemories>
    exportMemories(const std::shared_ptr<varentek::lvx::lvxqueryapi::Program> &program, const QFileInfo &configFile);

    // The status of every entry whose last export failed, in entry order.
    QList<ZvStatus> exportErrors() const;

private:
    // The first of the program's extensions whose file beside the design
    // exists; an empty path when none does.
    QFileInfo configFileFor(const varentek::lvx::lvxqueryapi::Program &program) const;
    ZvResultOrError<devicedb::viewhobto::memory::ZvHwMemories> mergeEntries() const;
    ZvResultOrError<devicedb::viewhobto::memory::ZvHwMemories>
    runExport(const varentek::lvx::lvxqueryapi::Program &program, const QFileInfo &configFile,
              const QString &cachePath) const;
    ZvResultOrError<devicedb::viewhobto::memory::ZvHwMemories>
    wounded(const devicedb::viewhobto::memory::ZvHwMemories &memories) const;

    const devicedb::ZvDcDevice *m_device;
    QFileInfo m_designFile;
    QList<MemoryExportEntry> m_entries;
    devicedb::viewhobto::memory::ZvHwMemories m_mergedMemories;
    std::chrono::milliseconds m_exportTimeout;
};

} // namespace norda::config_toolkit::memory

// The undo stack's storage file as the configuration window reads it back:
// from a file, for one program. A history that reads as valid never holds
// more steps than the stack keeps, stands at an index inside it and has no
// step with the ignored change id.

#include "fuzz/fuzzcheck.h"
#include "gui/windows/undostack.h"
#include "gui/windows/undostorage.h"

#include <QDataStream>
#include <QFile>

#include <cstddef>
#include <cstdint>

using namespace norda::config_toolkit;

namespace {

// The seeds are written by fuzz_undo_storage_seeds, which is their program.
const QString seedType = QStringLiteral("fuzz_undo_storage_seeds");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = lvxfuzz::scratchFolder().filePath(QStringLiteral("stack.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data, size));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    QDataStream in(&file);
    const ZvResultOrError<ZvUndoStorage> read = readUndoStorage(in, seedType, ZvUndoStack::undoLimit);
    if (!read.hasValue()) {
        LVX_FUZZ_CHECK(!read.status().message().isEmpty());
        return 0;
    }
    const ZvUndoStorage &storage = read.value();
    LVX_FUZZ_CHECK(storage.records.size() <= ZvUndoStack::undoLimit);
    LVX_FUZZ_CHECK(storage.index >= 0 && storage.index <= storage.records.size());
    LVX_FUZZ_CHECK(storage.storageType == seedType);
    for (const ZvUndoStorageRecord &record : storage.records)
        LVX_FUZZ_CHECK(record.changeId != -1);
    return 0;
}

/*
 * Gives the physical memories of a record the sizes that a particular device's parameters state.
 * The wounding map leads from a memory ID to a parameter name, and that parameter's text is read
 * as a number of KiB. The result is a new record with resized copies, while the record passed in
 * stays as it was.
 */
#include "devicedb/views/memorywounding.h"

#include "devicedb/catalog/dcdevice.h"
#include "devicedb/readers/memoryattributes.h"
#include "devicedb/readers/woundingsreader.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>

namespace norda::config_toolkit::devicedb::viewhobto::memory {

std::optional<quint64> woundedMemoryBytes(const QString &kibText)
{
    const std::optional<quint64> kib = parsePrefixedUnsigned(kibText);
    quint64 bytes = 0;
    // A parsed 64 gives 65536 bytes. From 2^54 KiB on, the product no longer fits 64 bits and
    // there is no result.
    if (!kib || qMulOverflow(*kib, quint64(1024), &bytes))
        return std::nullopt;
    return bytes;
}

ZvHwMemories woundMemories(const ZvHwMemories &memories, const viewstudio::ZvUddWoundingResourceMap &woundings,
                           const ZvDcParameterMap &parameters)
{
    ZvHwMemoryMap wounded = memories.memories();
    for (auto it = woundings.memoryWoundings.cbegin(); it != woundings.memoryWoundings.cend(); ++it) {
        // Without the parameter on this device, the memory keeps its size.
        const auto parameter = parameters.find(it.value());
        if (parameter == parameters.end())
            continue;
        const ZvHwPhysicalMemory *memory = memories.physicalMemory(it.key());
        if (!memory)
            continue;
        // Replacing keeps the memory's place in the order, where insert would refuse the held ID.
        // A size that cannot be read counts as 0 bytes.
        wounded.replace(it.key(), copyPhysicalMemoryWithSize(*memory, woundedMemoryBytes(parameter->second).value_or(0)));
    }
    return ZvHwMemories(memories.description(), wounded, memories.reservations(), memories.views(),
                        memories.busMasters());
}

ZvHwMemories applyWoundingToMemories(const ZvHwMemories &memories, const ZvDcDevice &device)
{
    const auto &woundings = device.woundingResourceMap();
    // A failed load is only logged at debug level; the caller gets the sizes unchanged and no
    // error.
    if (!woundings.hasValue()) {
        qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()
            << QCoreApplication::translate("ZvHwMemories", "Failed to read the wounding file:")
            << woundings.status().message();
        return memories;
    }
    return woundMemories(memories, *woundings.value(), device.parameters().values);
}

} // namespace norda::config_toolkit::devicedb::viewhobto::memory

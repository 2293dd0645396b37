#pragma once

#include "devicedb/catalog/dcpart.h"
#include "devicedb/views/memories.h"

#include <QString>

#include <optional>

namespace norda::config_toolkit::devicedb {

class ZvDcDevice;

namespace viewstudio {
struct ZvUddWoundingResourceMap;
}

namespace viewhobto::memory {

// The bytes of a wounding parameter given in KiB (base from the prefix);
// nothing when the text is not a number or the bytes do not fit in 64 bits.
std::optional<quint64> woundedMemoryBytes(const QString &kibText);

// A copy of the memories in which each physical memory a wounding names has
// the size its device parameter gives (0 for a value that does not convert).
// Woundings whose parameter or memory is missing, and external memories,
// change nothing.
ZvHwMemories woundMemories(const ZvHwMemories &memories, const viewstudio::ZvUddWoundingResourceMap &woundings,
                           const ZvDcParameterMap &parameters);

// woundMemories with the device's woundings and parameters; when the
// woundings do not load, logs why and returns the memories unchanged.
ZvHwMemories applyWoundingToMemories(const ZvHwMemories &memories, const ZvDcDevice &device);

} // namespace viewhobto::memory

} // namespace norda::config_toolkit::devicedb

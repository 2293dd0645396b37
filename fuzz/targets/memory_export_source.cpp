// The record beside a memory export cache, read as the memory model reads
// it: a record comes only from exactly the text it writes, so one that is
// read writes back byte for byte.

#include "codegen/memoryexportsource.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>

using norda::config_toolkit::memory::MemoryExportSource;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = lvxfuzz::bytes(data, size);
    const std::optional<MemoryExportSource> record = MemoryExportSource::fromText(text);
    if (!record)
        return 0;
    LVX_FUZZ_CHECK(record->size >= 0);
    LVX_FUZZ_CHECK(record->sha256.size() == 32);
    LVX_FUZZ_CHECK(record->toText() == text);
    return 0;
}

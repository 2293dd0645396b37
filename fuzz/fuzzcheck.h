#pragma once

// What the fuzz targets share: the input as Qt and standard types, and an
// invariant check that ends the run the way a sanitizer report does, so that
// libFuzzer keeps the input and the replay driver fails.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define LVX_FUZZ_CHECK(condition)                                                                       \
    do {                                                                                                \
        if (!(condition))                                                                               \
            ::lvxfuzz::fail(__FILE__, __LINE__, #condition);                                            \
    } while (false)

namespace lvxfuzz {

[[noreturn]] inline void fail(const char *file, int line, const char *condition)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

// The bytes are copied: parsers may keep what they are given.
inline QByteArray bytes(const uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

inline std::string text(const uint8_t *data, std::size_t size)
{
    return std::string(reinterpret_cast<const char *>(data), size);
}

// A folder of the run's own for targets whose parser reads files: made on
// first use, removed when the process ends.
inline const QTemporaryDir &scratchFolder()
{
    static const QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    return folder;
}

} // namespace lvxfuzz

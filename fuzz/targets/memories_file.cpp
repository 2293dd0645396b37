// A memories file of the device database read as the memory views read it,
// validated against its schema first when the first byte's bit 0 is set;
// the rest is the file. A read gives the record or a failure that says why;
// a record read writes back to a file that reads as a record written the
// same way.

#include "devicedb/views/memories.h"
#include "fuzz/fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace norda::config_toolkit::devicedb::viewhobto::memory;

namespace {

QString memoriesPath;

void writeFile(const QByteArray &content)
{
    QFile file(memoriesPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(content);
}

QByteArray written(const ZvHwMemories &memories)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writeMemoriesFile(writer, memories);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    memoriesPath = scratch.filePath(QStringLiteral("memories.zvdata"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool validate = data[0] & 1;
    writeFile(lvxfuzz::bytes(data + 1, size - 1));
    const auto result = readMemoriesFile(memoriesPath, validate);
    if (!result.hasValue()) {
        LVX_FUZZ_CHECK(!result.status().isSuccess() && !result.status().message().isEmpty());
        return 0;
    }
    LVX_FUZZ_CHECK(result.value() != nullptr);
    const QByteArray first = written(*result.value());
    writeFile(first);
    const auto again = readMemoriesFile(memoriesPath, validate);
    LVX_FUZZ_CHECK(again.hasValue() && again.value() != nullptr);
    LVX_FUZZ_CHECK(written(*again.value()) == first);
    return 0;
}

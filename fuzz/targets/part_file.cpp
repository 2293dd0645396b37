// A part file of the device database read by one of its readers: the first
// byte picks the reader and whether the file is validated against its
// schema first (bit 0), the rest is the file, plain or packed. A reader
// gives its model or a failure that says why; only the readers that say so
// throw XmlParseException, and only for a missing or misnamed root.

#include "fuzz/fuzzcheck.h"
#include "fuzz/targets/partfilereaders.h"
#include "devicedb/readers/amuxbusreader.h"
#include "devicedb/readers/clocklayoutreader.h"
#include "devicedb/readers/connectionsreader.h"
#include "devicedb/readers/dsilayoutreader.h"
#include "devicedb/readers/featuresreader.h"
#include "devicedb/readers/interruptsreader.h"
#include "devicedb/readers/ipblocksreader.h"
#include "devicedb/readers/ipconnectivityreader.h"
#include "devicedb/readers/memoryprotectionreader.h"
#include "devicedb/readers/modulepackagereader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/readers/triggerlayoutreader.h"
#include "devicedb/readers/woundingsreader.h"

#include "toolkit/xmlparseexception.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string_view>

using namespace norda::config_toolkit::devicedb;

namespace {

QString partPath;

template<typename Model>
void checkResult(const ZvPartFileResult<Model> &result)
{
    if (result.hasValue())
        LVX_FUZZ_CHECK(result.value() != nullptr);
    else
        LVX_FUZZ_CHECK(!result.status().isSuccess() && !result.status().message().isEmpty());
}

struct Reader {
    std::function<void(const QString &, bool)> read;
    bool throwsForRoot;
};

#define LVX_FUZZ_PART_READER(name, function, document, badRoot)                                         \
    {[](const QString &path, bool validate) { checkResult(function(path, validate)); },                 \
     std::string_view(#badRoot) == "throws"},

const Reader readers[] = {LVX_PART_FILE_READERS(LVX_FUZZ_PART_READER)};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    partPath = scratch.filePath(QStringLiteral("part.zvdata"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned choice = data[0];
    {
        QFile file(partPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data + 1), static_cast<qint64>(size - 1));
    }
    const Reader &reader = readers[(choice >> 1) % std::size(readers)];
    try {
        reader.read(partPath, (choice & 1) != 0);
    } catch (const varentek::lvx::shared_toolkit::xml_utils::XmlParseException &) {
        LVX_FUZZ_CHECK(reader.throwsForRoot);
    }
    return 0;
}

// A data file of the device database as its readers take it: plain, or the
// marker and a scrambled gzip stream. What comes out never exceeds the size
// limit, a file without the marker comes out as it is, and a document that
// came out packs (as the suite ships it) into a file that reads back to the
// same document, unless the document itself starts packed: a file is
// inflated once, and what is still packed after that is refused.
//
// The limit is far below the program's own, so that no single input takes
// seconds to inflate; the code that enforces it is the same.

#include "fuzz/fuzzcheck.h"
#include "support/toolkit/packeddatafile.h"
#include "toolkit/datafilereader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace toolkit = varentek::lvx::shared_toolkit;

namespace {

constexpr qsizetype sizeLimit = 1024 * 1024;

toolkit::ToolkitResult<QByteArray> read(const QByteArray &file)
{
    QBuffer device;
    device.setData(file);
    device.open(QIODevice::ReadOnly);
    return toolkit::readDataFile(device, toolkit::defaultDataFileKey(), sizeLimit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = lvxfuzz::bytes(data, size);
    const auto document = read(file);
    if (!document.hasValue())
        return 0;
    LVX_FUZZ_CHECK(document.value().size() <= sizeLimit);
    if (!file.startsWith(toolkit::dataFileMarker))
        LVX_FUZZ_CHECK(document.value() == file);
    const auto again = read(lvxtest::packDataFile(document.value(), toolkit::defaultDataFileKey()));
    if (document.value().startsWith("\x1f\x8b"))
        LVX_FUZZ_CHECK(!again.hasValue());
    else
        LVX_FUZZ_CHECK(again.hasValue() && again.value() == document.value());
    return 0;
}

// A studio folder's product_links.list: "[text](url)" lines, "#" comments.
// A file that opens always gives links, at most one a usable line; a link's
// text runs from the first "[" to the first "](" after it, so it holds
// neither "](" nor a line end.

#include "devicedb/views/productlinks.h"
#include "fuzz/fuzzcheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace norda::config_toolkit::devicedb::viewstudio;

namespace {

QString listPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    listPath = scratch.filePath(QStringLiteral("product_links.list"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = lvxfuzz::bytes(data, size);
    {
        QFile file(listPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    const auto result = readProductLinksFile(listPath, true);
    LVX_FUZZ_CHECK(result.hasValue() && result.value() != nullptr);
    const std::set<ZvProductLink> &links = result.value()->links;
    // Lines that could hold a link: an opening bracket before "](".
    LVX_FUZZ_CHECK(static_cast<qsizetype>(links.size()) <= bytes.count("]("));
    for (const ZvProductLink &link : links) {
        LVX_FUZZ_CHECK(!link.displayText.contains(QLatin1String("](")));
        LVX_FUZZ_CHECK(!link.displayText.contains(u'\n'));
    }
    return 0;
}

// An HTML page of the content locations read for its title, following one
// "location='...'" redirect, as the environment names an offline page. The
// folder also holds the page a redirect usually names. A page without a
// title or redirect is named by its file name.

#include "fuzz/fuzzcheck.h"
#include "queryapi/contentlocations.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString pagePath;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    pagePath = scratch.filePath(QStringLiteral("index.html"));
    writeFile(scratch.filePath(QStringLiteral("target.html")),
              "<html><head><title>Target Page</title></head>\n<body>location='index.html'</body></html>\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page = lvxfuzz::bytes(data, size);
    writeFile(pagePath, page);
    const QString title = parseRedirectHtml(pagePath, true);
    // Read as text, which drops every carriage return.
    const QByteArray text = QByteArray(page).replace('\r', QByteArray());
    if (!text.contains("<title>") && !text.contains("location='"))
        LVX_FUZZ_CHECK(title == QLatin1String("index.html"));
    return 0;
}

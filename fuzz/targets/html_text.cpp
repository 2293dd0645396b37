// Rich text (a tool's or a pack's description) turned into console text.
// Without link styling no tag is left, and no line feed has blanks beside
// it; text without "<" and without line feeds comes out as it went in.

#include "fuzz/fuzzcheck.h"
#include "toolkit/consoletext.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace toolkit = varentek::lvx::shared_toolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(lvxfuzz::bytes(data, size));
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blankBesideLineFeed(QStringLiteral("\\s\\n|\\n\\s"));

    const QString text = toolkit::htmlToText(html, false);
    LVX_FUZZ_CHECK(!tag.match(text).hasMatch());
    LVX_FUZZ_CHECK(!blankBesideLineFeed.match(text).hasMatch());
    if (!html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('\n')))
        LVX_FUZZ_CHECK(text == html);
    toolkit::htmlToText(html, true);
    return 0;
}

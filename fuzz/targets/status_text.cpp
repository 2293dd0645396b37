// A status message's text as the status label reads it: its lifetime tags,
// then the shortening to a width (the first byte) around its link or in
// the middle. The shortening must end for every text and width, and either
// leave the text alone or show "..." where it cut.

#include "fuzz/fuzzcheck.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/statustext.h"

#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

namespace toolkit = varentek::lvx::shared_toolkit;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text layout need the application. It is never destroyed:
    // at exit the font caches would be torn down after it, out of order.
    new QGuiApplication(*argc, *argv);
    varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A status line is one short line; each deletion lays the document out
    // anew, so long inputs only cost time.
    if (size < 1 || size > 2048)
        return 0;
    const int width = data[0];
    QString text = QString::fromUtf8(lvxfuzz::bytes(data + 1, size - 1));

    const QString original = text;
    const QString key = toolkit::takeStatusLifetime(text);
    LVX_FUZZ_CHECK(!key.contains(QLatin1Char('\n')));
    LVX_FUZZ_CHECK(text.size() <= original.size());
    if (!original.contains(QLatin1String("</lifetime>")))
        LVX_FUZZ_CHECK(text == original && key.isEmpty());

    const QString shown = toolkit::elideStatusText(text, width, QFont());
    // A horizontal rule's block is written back without its text, so an
    // ellipsis put there is not seen again; the rich-text reader takes
    // "< hr" for the tag as well.
    static const QRegularExpression rule(QStringLiteral("<\\s*hr"), QRegularExpression::CaseInsensitiveOption);
    if (shown != text && !rule.match(text).hasMatch()) {
        QTextDocument document;
        document.setHtml(shown);
        LVX_FUZZ_CHECK(document.toPlainText().contains(QLatin1String("...")));
    }
    return 0;
}

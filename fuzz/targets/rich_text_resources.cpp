// Rich text from outside as labels and tool tips show it: the text the
// resource filter gives back must, read again, ask for no resource the
// policy refuses; and a data: URL must get an answer that holds nothing
// unless it is an admitted picture within its bound.

#include "fuzz/fuzzcheck.h"
#include "toolkit/widgets/richtextresources.h"

#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <cstddef>
#include <cstdint>

namespace toolkit = varentek::lvx::shared_toolkit;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the font caches would be torn down after it.
    new QGuiApplication(*argc, *argv);
    toolkit::installRichTextResourcePolicy();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Descriptions and tool tips are short; longer inputs only cost time.
    if (size < 1 || size > 16384)
        return 0;
    const QByteArray rest = lvxfuzz::bytes(data + 1, size - 1);
    if (data[0] & 1) {
        const QUrl url(QStringLiteral("data:") + QString::fromLatin1(rest));
        const QVariant answer = toolkit::richTextResource(QTextDocument::ImageResource, url);
        LVX_FUZZ_CHECK(answer.userType() == QMetaType::QImage);
        const QImage image = answer.value<QImage>();
        LVX_FUZZ_CHECK(qint64(image.width()) * image.height() <= toolkit::maxRichTextImagePixels);
        if (!toolkit::isRichTextResourceAllowed(url))
            LVX_FUZZ_CHECK(image.size() == QSize(1, 1));
        return 0;
    }
    const QString shown = toolkit::richTextWithoutRefusedResources(QString::fromUtf8(rest));
    toolkit::PolicyTextDocument again;
    again.setHtml(shown);
    // Laying it out asks for its pictures.
    again.setTextWidth(200);
    (void)again.size();
    LVX_FUZZ_CHECK(!again.refusedAny());
    return 0;
}

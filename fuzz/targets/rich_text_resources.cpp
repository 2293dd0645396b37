// Rich text from outside as labels and tool tips show it: the text the
// resource filter gives back must, read again, ask for no resource the
// policy refuses, and each data: picture it keeps must decode as a label's
// own document decodes it (where one does not, Qt's image handler opens its
// name as a file); and a data: URL must get an answer that holds nothing
// unless it is an admitted picture within its bound.

#include "fuzz/fuzzcheck.h"
#include "toolkit/widgets/richtextresources.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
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

namespace {

// Whether every data: picture of the document decodes through a plain
// document, as a label's: Qt decodes data: URLs before any provider is asked.
bool dataPicturesDecode(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl url(format.toImageFormat().name());
            if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
                continue;
            QTextDocument plain;
            const QVariant answer = plain.resource(QTextDocument::ImageResource, url);
            if (answer.userType() != QMetaType::QPixmap && answer.userType() != QMetaType::QImage)
                return false;
        }
    }
    return true;
}

} // namespace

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
    const QString shown = toolkit::rebuiltOutsideRichText(QString::fromUtf8(rest), Qt::RichText);
    toolkit::PolicyTextDocument again;
    again.setHtml(shown);
    // Laying it out asks for its pictures.
    again.setTextWidth(200);
    (void)again.size();
    LVX_FUZZ_CHECK(!again.refusedAny());
    LVX_FUZZ_CHECK(dataPicturesDecode(again));
    return 0;
}

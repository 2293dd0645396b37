// A redirect as the download manager meets it: the URL that answered (the
// first line, as a manifest names it) and the raw "Location" header (the
// rest). A relative location keeps the answering scheme and so is always
// followed, and without an authority (no "//") also the answering host and
// port; a location with a scheme is refused unless it keeps the scheme or
// goes from http to https. The texts shown for either never hold user info, and
// a message quoting the whole URL no longer does.

#include "fuzz/fuzzcheck.h"
#include "queryapi/manifests/downloadrules.h"
#include "queryapi/manifests/urldisplay.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

bool showsNoUserInfo(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode).userInfo().isEmpty() && QUrl(text, QUrl::StrictMode).userInfo().isEmpty();
}

void checkRedirect(const QUrl &answering, const QUrl &location)
{
    const bool allowed = isRedirectAllowed(answering, location);
    const QUrl target = redirectTarget(answering, location);
    const QString from = answering.scheme();
    if (location.scheme().isEmpty()) {
        LVX_FUZZ_CHECK(target.scheme() == from);
        LVX_FUZZ_CHECK(allowed);
        // "//" starts an authority, even an empty one.
        if (!location.toString().startsWith(QLatin1String("//")) && !answering.isEmpty()) {
            LVX_FUZZ_CHECK(target.host() == answering.host());
            LVX_FUZZ_CHECK(target.port() == answering.port());
        }
        return;
    }
    const QString to = location.scheme();
    LVX_FUZZ_CHECK(target.scheme() == to);
    LVX_FUZZ_CHECK(allowed == (to == from || (from == QLatin1String("http") && to == QLatin1String("https"))));
    if (from == QLatin1String("https") && to == QLatin1String("http"))
        LVX_FUZZ_CHECK(!allowed);
    if (to == QLatin1String("file") && from != QLatin1String("file"))
        LVX_FUZZ_CHECK(!allowed);
}

void checkMessage(const QUrl &url)
{
    if (!url.isValid() || url.userInfo().isEmpty())
        return;
    const QString message = messageWithoutUserInfo(
        QStringLiteral("Error transferring %1 - server replied: Not Found").arg(url.toString()), url);
    LVX_FUZZ_CHECK(!message.contains(url.toString()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = lvxfuzz::bytes(data, size);
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QByteArray answeringText = lineEnd < 0 ? bytes : bytes.left(lineEnd);
    const QByteArray header = lineEnd < 0 ? QByteArray() : bytes.mid(lineEnd + 1);

    const QUrl answering(QString::fromUtf8(answeringText), QUrl::TolerantMode);
    LVX_FUZZ_CHECK(showsNoUserInfo(urlForDisplay(answering)));
    LVX_FUZZ_CHECK(showsNoUserInfo(urlTextForDisplay(QString::fromUtf8(answeringText))));
    checkMessage(answering);

    const QUrl location = QUrl::fromEncoded(header, QUrl::StrictMode);
    LVX_FUZZ_CHECK(showsNoUserInfo(urlTextForDisplay(QString::fromUtf8(header))));
    if (location.isValid() && !location.toString().isEmpty())
        checkRedirect(answering, location);
    return 0;
}

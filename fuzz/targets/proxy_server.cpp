// The proxy_server setting as every layer reads it: a text names a proxy
// with a host, or no proxy and why; the URL git gets for that proxy reads
// back as the same proxy.

#include "fuzz/fuzzcheck.h"
#include "queryapi/proxyserver.h"

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

namespace {

bool sameProxy(const QNetworkProxy &a, const QNetworkProxy &b)
{
    return a.type() == b.type() && a.hostName() == b.hostName() && a.port() == b.port() && a.user() == b.user()
        && a.password() == b.password() && a.capabilities() == b.capabilities();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString server = QString::fromUtf8(lvxfuzz::bytes(data, size));
    const ProxyServerReading reading = readProxyServer(server);
    const bool named = reading.proxy.type() != QNetworkProxy::NoProxy;
    LVX_FUZZ_CHECK(named == reading.problem.isEmpty());
    if (!named) {
        LVX_FUZZ_CHECK(proxyServerUrl(reading.proxy).isEmpty());
        return 0;
    }
    LVX_FUZZ_CHECK(!reading.proxy.hostName().isEmpty());
    const QString url = proxyServerUrl(reading.proxy);
    LVX_FUZZ_CHECK(!url.isEmpty());
    LVX_FUZZ_CHECK(sameProxy(readProxyServer(url).proxy, reading.proxy));
    return 0;
}

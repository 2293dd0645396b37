#pragma once

#include "support/queryapi/loopbackhttpserver.h"

#include <QByteArray>
#include <QByteArrayView>

namespace lvxtest {

// `bytes` as one gzip member; members put one after another inflate to
// their bytes one after another.
QByteArray gzipped(QByteArrayView bytes);
// `bytes` as a bare deflate stream, without zlib's header and trailer.
QByteArray rawDeflated(QByteArrayView bytes);

// `size` bytes that deflate to a little more than a `times`-th of them:
// blocks of a few random bytes and zeros (the same for the same arguments).
QByteArray bodyDeflatingAbout(qsizetype size, int times);

// A 200 that sends `wire` as it is, saying it is in `encoding`.
ScriptedResponse encodedResponse(const QByteArray &wire, const QByteArray &encoding = "gzip");

} // namespace lvxtest

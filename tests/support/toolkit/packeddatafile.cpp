/*
 * Makes compressed and packed data for tests by handing the bytes to the toolkit's own writer, so
 * these helpers hold no second version of the format that would have to be kept in step.
 */
#include "tests/support/toolkit/packeddatafile.h"

#include "toolkit/datafilereader.h"
#include "toolkit/datafilewriter.h"

namespace lvxtest {

namespace toolkit = varentek::lvx::shared_toolkit;

QByteArray gzipCompress(const QByteArray &document)
{
    return toolkit::deflateDocument(document, toolkit::ZlibStreamForm::Gzip);
}

QByteArray zlibCompress(const QByteArray &document)
{
    return toolkit::deflateDocument(document, toolkit::ZlibStreamForm::Zlib);
}

QByteArray packPayload(const QByteArray &payload, const QByteArray &key)
{
    return toolkit::packDataPayload(payload, key);
}

QByteArray packDataFile(const QByteArray &document)
{
    return packDataFile(document, toolkit::defaultDataFileKey());
}

QByteArray packDataFile(const QByteArray &document, const QByteArray &key)
{
    // The qualification matters: without it the call would pick this very function and recurse
    // without end.
    return toolkit::packDataFile(document, key);
}

} // namespace lvxtest

#pragma once

#include <QByteArray>

namespace lvxtest {

// Compressed forms of a document, made with the linked zlib.
QByteArray gzipCompress(const QByteArray &document);
QByteArray zlibCompress(const QByteArray &document);

// The marker followed by the payload with its first bytes scrambled by key.
QByteArray packPayload(const QByteArray &payload, const QByteArray &key);

// A packed device-database data file of the document, as the suite ships it;
// the key defaults to the toolkit's built-in one.
QByteArray packDataFile(const QByteArray &document);
QByteArray packDataFile(const QByteArray &document, const QByteArray &key);

} // namespace lvxtest

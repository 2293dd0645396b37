#pragma once

#include <QByteArray>

namespace varentek::lvx::shared_toolkit {

enum class ZlibStreamForm { Gzip, Zlib };

// The document deflated at the best compression into one complete stream of
// that form. Throws std::runtime_error only when zlib itself fails.
QByteArray deflateDocument(const QByteArray &document, ZlibStreamForm form);

// The marker followed by the payload with its first bytes scrambled by the
// key: what readDataFile unpacks.
QByteArray packDataPayload(const QByteArray &payload, const QByteArray &key);

// A packed data file of the document, as the device database ships it.
QByteArray packDataFile(const QByteArray &document, const QByteArray &key);

} // namespace varentek::lvx::shared_toolkit

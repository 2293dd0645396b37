#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lvx::standin {

// A C string literal, quotes included, that holds exactly `bytes`: every
// byte outside printable ASCII, and the characters that could end the
// literal or form a trigraph, is escaped ("\"", "\\", "\?", "\ooo").
QString cStringLiteral(QByteArrayView bytes);

// The bytes of a literal in that form (quotes included); none when `literal`
// is anything else, so that a damaged literal is never taken for a value.
std::optional<QByteArray> cStringLiteralValue(QByteArrayView literal);

} // namespace lvx::standin

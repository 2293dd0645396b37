#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>

namespace varentek::lvx::lvxqueryapi {

// The one conversion between the program's text and the system's names of
// files and folders, both ways: the bytes the system takes (as
// QFile::encodeName gives them), never through the C library's locale,
// which cannot convert a letter outside ASCII and would throw. Every place
// where a QString becomes a native path, or a native path a QString, goes
// through here.
std::filesystem::path toNativePath(const QString &path);
QString fromNativePath(const std::filesystem::path &path);

// The same bytes for calls that take a C string or an environment value.
QByteArray toNativeBytes(const QString &path);
QString fromNativeBytes(const QByteArray &bytes);

// Whether a name from the system comes back from text as the same bytes.
// Bytes that are no UTF-8 text become other characters on the way, so the
// text would name another file: such a name is refused, never followed.
bool isTextName(const QByteArray &nativeName);
// The name for a message, its bytes that are no text shown as \xHH.
QString shownNativeName(const QByteArray &nativeName);

} // namespace varentek::lvx::lvxqueryapi

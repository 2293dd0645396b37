#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>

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
// The name for a message, its bytes that are no text shown as \xHH and
// its controls as withLineBreaksShown shows them.
QString shownNativeName(const QByteArray &nativeName);
// Outside text for a message line: its line breaks are shown as "\r" and
// "\n", and other controls that move a terminal's line as "\x1B" or
// "\u2028", not written, so that none of it reads as a line of its own.
QString withLineBreaksShown(const QString &text);

// A folder (or the program's own file) the program derives from the
// system, as the system names it. Qt's own answers (QDir::current,
// QCoreApplication::applicationDirPath and applicationFilePath,
// QDir::homePath) decode the name, and a name that is no text comes back as
// another folder's: these are read as bytes, and their text is only taken
// when it names the same folder.
struct NativeFolder
{
    QByteArray bytes; // empty: the system does not tell it

    bool isKnown() const { return !bytes.isEmpty(); }
    // The folder as text; none when it is not known or not text.
    std::optional<QString> text() const;
    // The folder for a message, its bytes that are no text shown as \xHH.
    QString shown() const { return shownNativeName(bytes); }
};

// The current folder.
NativeFolder currentFolder();
// Why a path cannot be followed from `current`, a current folder whose
// text() is none, to start a message: it is not named in text, or the
// system does not tell it (it was removed, say).
QString currentFolderProblem(const NativeFolder &current);
// The folder of the running program, from the link /proc/self/exe.
NativeFolder applicationFolder();
// The running program's file, from the same link.
NativeFolder applicationFile();
// The user's home folder (HOME); not known when unset or not absolute.
NativeFolder homeFolder();

} // namespace varentek::lvx::lvxqueryapi

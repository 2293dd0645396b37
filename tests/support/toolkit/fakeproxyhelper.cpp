/*
 * Writes a shell script into a folder and steers it through plain files beside it. The script runs
 * as a process of its own, so these files are the only link: the setters write what it looks up on
 * each call, and calls() reads the log it appends to.
 */
#include "tests/support/toolkit/fakeproxyhelper.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace lvxtest {

namespace {

// The call is logged before anything else, so hanging and failing calls are recorded too. exec
// puts sleep in the shell's place, so killing the process leaves no sleep behind. Keys end at the
// first "=": "a=b=c" is stored as "a: b=c".
const char script[] = R"SH(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/calls"
if [ -f "$dir/hang" ]; then exec sleep 1000; fi
code=$(cat "$dir/exitcode" 2>/dev/null || echo 0)
if [ "$code" != 0 ]; then exit "$code"; fi
if [ "$1" = "--config" ] && [ "$2" = "list" ]; then
    [ -f "$dir/listing" ] && cat "$dir/listing"
    exit 0
fi
if [ "$1" = "--config" ] && [ "$2" = "set" ]; then
    printf '%s: %s\n' "${3%%=*}" "${3#*=}" >> "$dir/listing"
    exit 0
fi
exit 2
)SH";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A file that does not exist yet reads as empty, so calls() and listing() work before the first
// call.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

FakeProxyHelper::FakeProxyHelper(const QString &folder) : m_folder(folder)
{
    writeFile(program(), script);
    // A newly written file is not executable, so it could not be started by its path without this.
    QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString FakeProxyHelper::program() const
{
    return QDir(m_folder).filePath(QStringLiteral("proxy-helper"));
}

void FakeProxyHelper::setListing(const QByteArray &listing)
{
    writeFile(QDir(m_folder).filePath(QStringLiteral("listing")), listing);
}

QByteArray FakeProxyHelper::listing() const
{
    return readFile(QDir(m_folder).filePath(QStringLiteral("listing")));
}

void FakeProxyHelper::setExitCode(int code)
{
    writeFile(QDir(m_folder).filePath(QStringLiteral("exitcode")), QByteArray::number(code));
}

void FakeProxyHelper::setHangs()
{
    writeFile(QDir(m_folder).filePath(QStringLiteral("hang")), {});
}

QStringList FakeProxyHelper::calls() const
{
    return QString::fromUtf8(readFile(QDir(m_folder).filePath(QStringLiteral("calls")))).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace lvxtest

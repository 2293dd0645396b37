#include "support/queryapi/toolsfolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace lvxtest {

namespace {

void linkProgram(const QDir &bin, const QString &name)
{
    const QString program = QStandardPaths::findExecutable(name);
    const QString target = program.isEmpty() ? QStringLiteral("/bin/false") : program;
    QFile::link(target, bin.filePath(name));
}

} // namespace

QString makeToolsFolder(const QString &parent, const QString &name, int programs)
{
    const QDir tools(QDir(parent).filePath(name));
    QDir().mkpath(tools.absolutePath());
    if (programs != NoShellPrograms) {
        const QDir bin(tools.filePath(QStringLiteral("norda-shell/bin")));
        QDir().mkpath(bin.absolutePath());
        if (programs & ShellMake)
            linkProgram(bin, QStringLiteral("make"));
        if (programs & ShellBash)
            linkProgram(bin, QStringLiteral("bash"));
    }
    return tools.absolutePath();
}

} // namespace lvxtest

/*
 * Writes a bash script in place of git and reads back what its calls left in the record folder.
 * Each call saves its arguments and watched variables in two files named after its process id,
 * then adds that id to the file `order`, which calls() walks. release() creates the file
 * holdFile() names, so it frees only calls whose RECORDING_GIT_HOLD holds that path.
 */
#include "support/queryapi/git/recordinggit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace lvxtest {

namespace {

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> nulSeparated(const QByteArray &bytes)
{
    // Each item ends with a NUL, so two items a and b split into a, b and an empty part. Only that
    // one part goes, which keeps an empty final argument.
    QList<QByteArray> parts = bytes.split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

} // namespace

QStringList RecordingGit::watchedVariables()
{
    return {QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("http_proxy"), QStringLiteral("https_proxy"),
            QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("PATH"), QStringLiteral("SHELLOPTS")};
}

RecordingGit::RecordingGit(const QString &toolsDir, const QString &recordFolder)
    : m_recordFolder(QDir(recordFolder).absolutePath())
{
    QDir().mkpath(m_recordFolder);
    const QString script = QDir(toolsDir).absoluteFilePath(QStringLiteral("norda-shell/bin/git"));
    // Without this, opening for writing would follow a link standing here and overwrite its
    // target.
    QFile::remove(script);
    // Programs by absolute path: the job's PATH holds only the suite's shell folder.
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    // The id goes into `order` only after both files are written, so calls() finds them complete,
    // also while the call is held. A single arg() call with all four values fills the places in
    // one pass, so a %1 inside a path stays as it is.
    const QString text = QStringLiteral(R"(#!%1
record='%2'
call=$$
printf '%s\0' "$@" > "$record/$call.args"
mapfile -t exported < <(compgen -e)
for name in %3; do
    for candidate in "${exported[@]}"; do
        if [ "$candidate" = "$name" ]; then printf '%s=%s\0' "$name" "${!name}"; fi
    done
done > "$record/$call.env"
echo "$call" >> "$record/order"
echo "recorded call $call"
printf 'first line\rsecond line\n' >&2
if [ -n "$RECORDING_GIT_HOLD" ]; then
    # Ends on SIGINT as git does, also when the signal reached a sleep that
    # had not yet dropped the shell's handler and so ended normally.
    trap 'trap - INT; kill -INT $$' INT
    while [ ! -e "$RECORDING_GIT_HOLD" ]; do '%4' 0.01; done
fi
exit "${RECORDING_GIT_EXIT:-0}"
)")
                             .arg(bash, m_recordFolder, watchedVariables().join(QLatin1Char(' ')), sleep);
    QFile file(script);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

QList<RecordingGit::Call> RecordingGit::calls() const
{
    QList<Call> found;
    const QList<QByteArray> order = readWholeFile(m_recordFolder + QStringLiteral("/order")).split('\n');
    for (const QByteArray &id : order) {
        // `order` ends in a newline, and before the first call it is missing; both give an empty
        // id.
        if (id.isEmpty())
            continue;
        Call call;
        for (const QByteArray &argument : nulSeparated(readWholeFile(m_recordFolder + '/' + id + ".args")))
            call.arguments.append(QString::fromUtf8(argument));
        for (const QByteArray &pair : nulSeparated(readWholeFile(m_recordFolder + '/' + id + ".env"))) {
            // Only the first `=` separates, so `PATH=a=b` gives the value `a=b`.
            const qsizetype equals = pair.indexOf('=');
            call.variables.insert(QString::fromUtf8(pair.left(equals)), QString::fromUtf8(pair.mid(equals + 1)));
        }
        found.append(call);
    }
    return found;
}

QString RecordingGit::holdFile() const
{
    return m_recordFolder + QStringLiteral("/release");
}

void RecordingGit::release() const
{
    QFile file(holdFile());
    file.open(QIODevice::WriteOnly);
}

} // namespace lvxtest

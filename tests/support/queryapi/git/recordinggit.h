#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace lvxtest {

// A stand-in for git in a tools folder's norda-shell/bin: a bash script that
// records each call's arguments and chosen variables, writes one line to
// standard output and a CR- and LF-ended pair of lines to standard error, and
// ends with the exit code of RECORDING_GIT_EXIT (0 when unset). With
// RECORDING_GIT_HOLD naming a file, it waits for that file first, so that a
// test decides when a job ends. Both variables are read from the program's
// environment, which every job inherits.
class RecordingGit
{
public:
    // Replaces `<toolsDir>/norda-shell/bin/git`; records go to `recordFolder`.
    RecordingGit(const QString &toolsDir, const QString &recordFolder);

    struct Call
    {
        QStringList arguments;
        // Exported variables among those watched, by name.
        QMap<QString, QString> variables;
    };
    // The calls that have started, in order.
    QList<Call> calls() const;

    // Lets every held call go on.
    void release() const;
    QString holdFile() const;

    static QStringList watchedVariables();

private:
    QString m_recordFolder;
};

} // namespace lvxtest

#pragma once

#include <QMutex>
#include <QSet>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// The tool runs that failed in one run of a program (a time-out among them),
// by the tool and what it ran on: a later load in the same run takes that
// outcome instead of running the tool again, so that a tool that hangs costs
// its time limit once per run. Failures are remembered only while an
// instance lives; the command-line program keeps one for its whole run. A
// long-lived session has none: there a tool runs again once the user has
// put right what failed.
class FailedToolRuns
{
public:
    // Becomes the memo of the run; there is one at a time.
    FailedToolRuns();
    ~FailedToolRuns();

    FailedToolRuns(const FailedToolRuns &) = delete;
    FailedToolRuns &operator=(const FailedToolRuns &) = delete;

    // `tool` names the tool ("make get_app_info"), `subject` the folder or
    // file it ran on; a subject is taken by its absolute, clean path.
    // Without a memo of the run nothing is remembered.
    static void remember(const QString &tool, const QString &subject);
    // True when the run's memo holds a failure of `tool` on `subject`.
    static bool failedBefore(const QString &tool, const QString &subject);

private:
    static QString key(const QString &tool, const QString &subject);

    mutable QMutex m_mutex;
    QSet<QString> m_failures;
};

} // namespace varentek::lvx::lvxqueryapi

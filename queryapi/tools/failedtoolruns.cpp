#include "queryapi/tools/failedtoolruns.h"

#include "queryapi/filehelpers.h"

#include <QDir>
#include <QMutexLocker>

#include <atomic>

namespace varentek::lvx::lvxqueryapi {

namespace {

std::atomic<FailedToolRuns *> memoOfTheRun{nullptr};

} // namespace

FailedToolRuns::FailedToolRuns()
{
    memoOfTheRun.store(this);
}

FailedToolRuns::~FailedToolRuns()
{
    FailedToolRuns *self = this;
    memoOfTheRun.compare_exchange_strong(self, nullptr);
}

QString FailedToolRuns::key(const QString &tool, const QString &subject)
{
    // The tool's name holds no line break: the two cannot run together. A
    // subject named with a leading ':' is a file, not a resource.
    return tool + QLatin1Char('\n') + absolutePathFromCurrentFolder(subject);
}

void FailedToolRuns::remember(const QString &tool, const QString &subject)
{
    FailedToolRuns *memo = memoOfTheRun.load();
    if (!memo)
        return;
    const QMutexLocker lock(&memo->m_mutex);
    memo->m_failures.insert(key(tool, subject));
}

bool FailedToolRuns::failedBefore(const QString &tool, const QString &subject)
{
    const FailedToolRuns *memo = memoOfTheRun.load();
    if (!memo)
        return false;
    const QMutexLocker lock(&memo->m_mutex);
    return memo->m_failures.contains(key(tool, subject));
}

} // namespace varentek::lvx::lvxqueryapi

#pragma once

#include "queryapi/logginglevels.h"

#include <QObject>
#include <QString>

namespace varentek::lvx::shared_toolkit {

// Relays the step signals of a query library object (startStep, finishStep,
// verboseOutput with a level) to the same signals of `wrapper` without the
// level, up to `levelLimit` inclusive. The connections end with the wrapper.
template <typename Source, typename Wrapper>
void connectStepRelays(Source *source, Wrapper *wrapper, lvxqueryapi::LoggingLevels levelLimit)
{
    const int limit = static_cast<int>(levelLimit);
    QObject::connect(source, &Source::startStep, wrapper, [wrapper, limit](int level, const QString &step) {
        if (level <= limit)
            emit wrapper->startStep(step);
    });
    QObject::connect(source, &Source::finishStep, wrapper,
                     [wrapper, limit](int level, const QString &step, bool success) {
                         if (level <= limit)
                             emit wrapper->finishStep(step, success);
                     });
    QObject::connect(source, &Source::verboseOutput, wrapper, [wrapper, limit](int level, const QString &step) {
        if (level <= limit)
            emit wrapper->verboseOutput(step);
    });
}

// The step relays plus the git command signals, those only from WARNING up.
template <typename Source, typename Wrapper>
void connectWorkerRelays(Source *source, Wrapper *wrapper, lvxqueryapi::LoggingLevels levelLimit)
{
    connectStepRelays(source, wrapper, levelLimit);
    if (static_cast<int>(levelLimit) >= static_cast<int>(lvxqueryapi::LoggingLevels::WARNING)) {
        QObject::connect(source, &Source::startingGitCommand, wrapper, &Wrapper::startingGitCommand);
        QObject::connect(source, &Source::finishedGitCommand, wrapper, &Wrapper::finishedGitCommand);
    }
}

} // namespace varentek::lvx::shared_toolkit

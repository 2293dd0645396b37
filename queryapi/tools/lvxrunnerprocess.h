#pragma once

#include <QObject>
#include <QProcess>

namespace varentek::lvx::lvxqueryapi {

// The runner's child process: can create the child in a process group of
// its own, so that a console break reaches the child and its children, and
// keep our descriptors other than the standard streams from it.
class LvxRunnerProcess : public QProcess
{
    Q_OBJECT

public:
    explicit LvxRunnerProcess(QObject *parent = nullptr);
    ~LvxRunnerProcess() override;

    // Read when the child is created.
    bool newProcessGroup = false;
    bool onlyStandardStreams = false;
};

} // namespace varentek::lvx::lvxqueryapi

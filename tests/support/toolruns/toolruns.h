#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace lvxtest {

// What a run does with the child's output.
enum class ToolRunOutput {
    // Kept, each channel on its own, up to the runner's cap per channel.
    Collected,
    // Kept, standard error in standard output, up to the cap.
    CollectedMerged,
    // Passed on to the caller as it comes: nothing is kept.
    Streamed,
    // A detached child: its output is not the program's.
    Detached,
};

// One production use of the tool runner.
struct ToolRun
{
    // Letters, digits and underscores: it names test cases.
    QString name;
    // The production sources (from the repository's root) that make the
    // run; the source check tests/checks/toolruns.py reads them from this
    // registry's source.
    QStringList sources;
    ToolRunOutput output;
    // What ends a run that does not end by itself.
    QString timeLimit;
};

// Every production use of the tool runner, collecting or streaming, with
// its bound.
const std::vector<ToolRun> &toolRuns();

// The sources of the runner's machinery rather than uses of it: those that
// make runners for the uses above, and the runner's process object, its
// process groups and its waits.
const QStringList &toolRunMachinery();

// A tool run past the runner, on a process object of its own: the cost law
// of the runner does not measure it, so it says here what bounds what it
// holds of the child's output, and a test of its own holds it to that.
struct ProcessRun
{
    QString name;
    QStringList sources;
    // What is kept of the output, and its bound.
    QString output;
    // What ends a run that does not end by itself.
    QString timeLimit;
};

const std::vector<ProcessRun> &processRuns();

} // namespace lvxtest

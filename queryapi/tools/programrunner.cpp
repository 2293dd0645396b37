/*
 * Starts one program of a tool through a Runner that it owns as a QObject child. start() turns the
 * program's `exe` into a full path below the tool's folder and hands it over; the runner's three
 * signals then come back out with the program attached. Settings made on the runner have to
 * precede start().
 */
#include "queryapi/tools/programrunner.h"

#include "queryapi/tools/program.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tool.h"

#include <QDir>

namespace varentek::lvx::lvxqueryapi {

ProgramRunner::ProgramRunner(std::shared_ptr<const Program> program, const QStringList &arguments)
    : m_runner(new Runner(this))
    , m_program(std::move(program))
    , m_arguments(arguments)
{
    connect(m_runner, &Runner::finished, this, [this](bool success) { emit finished(m_program, success); });
    connect(m_runner, &Runner::standardOutReady, this,
            [this](const QString &text) { emit standardOutReady(m_program, text); });
    connect(m_runner, &Runner::standardErrorReady, this,
            [this](const QString &text) { emit standardErrorReady(m_program, text); });
}

ProgramRunner::~ProgramRunner() = default;

void ProgramRunner::start(StartMode mode)
{
    // Set before either path below: failStart() reads it as well, and for a detached run it only
    // records the error text, without a finished().
    m_runner->setDetached(mode == Detached);
    const std::shared_ptr<Tool> tool = m_program->tool.lock();
    if (!tool) {
        // Without its tool the executable cannot be resolved; the bare name
        // must not be left to a search of PATH.
        m_runner->failStart(m_program->exe, m_arguments, mode == Asynchronous);
        return;
    }
    // An `exe` that is already absolute passes through unchanged.
    const QString path = QDir(tool->directory().absolutePath()).absoluteFilePath(m_program->exe);
    m_runner->start(path, m_arguments, mode == Wait);
}

void ProgramRunner::run(bool wait)
{
    start(wait ? Wait : Detached);
}

QString ProgramRunner::commandLine() const
{
    QString line = m_program->exe;
    for (const QString &argument : m_arguments)
        line += QLatin1Char(' ') + argument;
    return line;
}

} // namespace varentek::lvx::lvxqueryapi

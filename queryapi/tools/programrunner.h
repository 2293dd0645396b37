#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Program;
class Runner;

// Runs one program of a tool: resolves its executable in the tool's folder,
// drives a Runner and repeats the runner's signals with the program.
class ProgramRunner : public QObject
{
    Q_OBJECT

public:
    enum StartMode : int {
        Asynchronous = 0, // returns once the child has started
        Wait = 1,         // returns when the run has ended
        Detached = 2,     // starts a detached child and forgets it
    };

    ProgramRunner(std::shared_ptr<const Program> program, const QStringList &arguments);
    ~ProgramRunner() override;

    // For settings before a start and results after it.
    Runner *runner() const { return m_runner; }
    const std::shared_ptr<const Program> &program() const { return m_program; }
    const QStringList &arguments() const { return m_arguments; }

    void start(StartMode mode);
    // Waits when `wait`, otherwise starts detached.
    void run(bool wait);
    // The program's `exe` and the arguments, each after one blank, unquoted;
    // for log and error messages.
    QString commandLine() const;

signals:
    void finished(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program, bool success);
    void standardOutReady(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program, const QString &text);
    void standardErrorReady(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program,
                            const QString &text);

private:
    Runner *m_runner;
    std::shared_ptr<const Program> m_program;
    QStringList m_arguments;
};

} // namespace varentek::lvx::lvxqueryapi

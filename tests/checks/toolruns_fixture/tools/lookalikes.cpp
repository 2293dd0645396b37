// Nothing here runs a tool: new Runner, program->createRunner(x) in a comment.
class Runner;
struct ProgramRunner;
using varentek::Runner;

const char *text = "Runner runner; new Runner; program->createRunner(";

void use(const Runner &runner, Runner *other, ProgramRunner &third)
{
    Runner *none = nullptr;
    connect(other, &Runner::finished, [] {});
    QObject::connect(&third, &ProgramRunner::finished, [] {});
    std::shared_ptr<ProgramRunner> kept = createRunner({});
}

// A process taken, not made; a class named like a runner's alias.
bool finishOrKill(QProcess &process, QProcess *other);
class MakeRun;
using Other = QProcess::ExitStatus;

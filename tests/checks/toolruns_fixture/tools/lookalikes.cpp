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

// Members and declarations named like process starts, and a base
// initialised: no run.
class Quiet : public QProcess
{
public:
    explicit Quiet(QObject *parent = nullptr);
    QString system() const;
};
Quiet::Quiet(QObject *parent)
    : QProcess(parent)
{
    dialog.exec();
    loop->exec();
    Design::system();
    m_process->startDetached();
    connect(this, &QProcess::execute, [] {});
}
FILE *popen(const char *command, const char *mode);
std::optional<int> fork();

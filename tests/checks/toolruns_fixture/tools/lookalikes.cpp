// Nothing here runs a tool: new Runner, program->createRunner(x) in a comment.
class Runner;
struct ProgramRunner;
using varentek::Runner;

const char *text = "Runner runner; new Runner; program->createRunner(";
const char *more = "QProcess process; bp::child child; wordexp(\"$(make)\", &words, 0);";

void use(const Runner &runner, Runner *other, ProgramRunner &third)
{
    Runner *none = nullptr;
    connect(other, &Runner::finished, [] {});
    QObject::connect(&third, &ProgramRunner::finished, [] {});
    std::shared_ptr<ProgramRunner> kept = createRunner({});
}

// A class named like a runner's alias.
class MakeRun;

// Members and declarations named like process starts, names that only
// begin like a process interface's: no run.
class Quiet : public QObject
{
public:
    explicit Quiet(QObject *parent = nullptr);
    QString system() const;
};
Quiet::Quiet(QObject *parent)
    : QObject(parent)
{
    dialog.exec();
    loop->exec();
    Design::system();
    QLocale::system();
    m_process->startDetached();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
}
FILE *popen(const char *command, const char *mode);
std::optional<int> fork();
// A variable and a header named like one, a system call that starts nothing.
#include <boost/system/system_error.hpp>
bool chosen(const Source &system) { return system.valid() && syscall(SYS_getpid) > 0; }

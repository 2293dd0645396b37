// Processes started past the runner in other forms: a type named from the
// global scope, a class derived from it, temporaries, several objects at
// once, static starts and the C library's.
class Console : public ::QProcess
{
};
using Launcher = Console;

void viaGlobalScope()
{
    auto *process = new ::QProcess(this);
    Console console;
}

std::unique_ptr<Runner> viaTemporaries()
{
    auto process = QProcess();
    const Launcher launcher = Launcher{};
    return std::make_unique<::Runner>(Runner(this));
}

void severalAtOnce()
{
    QProcess first, second;
    QProcess pool[2];
}

void staticStarts()
{
    QProcess::startDetached("viewer", {path});
    Launcher::execute("make", {});
}

void libraryStarts(char *const argv[])
{
    std::system("make");
    FILE *pipe = ::popen("make", "r");
    if (vfork() == 0 || fork() == 0)
        execvp(argv[0], argv);
    posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
}

int startedOrNot(bool quiet)
{
    if (quiet && fork() == 0)
        return system("make");
    return -1;
}

// The library's starts as values: converted to a pointer unasked, called
// through parentheses, or by their system call's number.
int startedAsValues(char *const argv[])
{
    const auto run = std::system;
    int (*launch)(const char *) = ::system;
    std::invoke(::execvp, argv[0], argv);
    (std::system)("make");
    return syscall(SYS_execve, argv[0], argv, environ);
}

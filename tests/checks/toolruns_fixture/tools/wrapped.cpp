// Runs under other names: an alias, a class derived from the runner, and a
// process object made past the runner.
using MakeRun = varentek::Runner;

class QuietRunner final : public MakeRun
{
};

void viaAlias()
{
    auto *runner = new MakeRun;
    runner->start("make", {}, true);
}

void viaDerived()
{
    std::optional<QuietRunner> runner;
    runner.emplace();
}

QByteArray direct()
{
    QProcess process;
    process.start("helper", {});
    process.waitForFinished();
    return process.readAllStandardOutput();
}

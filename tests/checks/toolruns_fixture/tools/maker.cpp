// Listed as machinery: not reported.
ProgramRunner::ProgramRunner()
    : m_runner(new Runner(this))
{
}

std::shared_ptr<ProgramRunner> Program::createRunner(const QStringList &arguments) const
{
    return std::make_shared<ProgramRunner>(shared_from_this(), arguments);
}

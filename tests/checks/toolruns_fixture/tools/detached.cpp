// Runs a program in its Open profile and returns no result to the caller.
void launch(const std::shared_ptr<Program> &program)
{
    const auto runner = program->createRunnerWithMacros(ProgramProfile::Open, evaluator, errors, nullptr);
    runner->run(false);
}

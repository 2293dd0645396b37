// Listed: not reported.
void job()
{
    auto *runner = new Runner;
    runner->setOutputMode(true, false);
}

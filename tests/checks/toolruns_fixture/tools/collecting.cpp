/*
 * Runs tools through a runner made by a program or built directly; askMake returns whether its run
 * succeeded.
 */
#include "tools/collecting.h"

bool askMake(const Program &program)
{
    auto runner = program.createRunner({"get_app_info"});
    runner->run(true);
    return runner->runner()->success();
}

void again()
{
    Runner runner;
    runner.start("make", {}, true);
}

// Graphical tests whose application object is the configurator's own: a
// ZvApplication holding a real binding made from the test's arguments, so
// that ZvLvxEnv::instance answers. HOME and the XDG folders point into a
// temporary folder.
#include "binding/widgets/application.h"
#include "support/gui/guitesthome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!lvxtest::useTemporaryGuiHome(lvxtest::programHome()))
        return 1;

    int exitCode = 0;
    {
        ::testing::InitGoogleTest(&argc, argv);
        norda::config_toolkit::ZvApplication app(argc, argv, true);
        exitCode = RUN_ALL_TESTS();
    }
    return exitCode;
}

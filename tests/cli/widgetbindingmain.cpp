// The binding's widget tests run inside one QApplication that can host a
// test's binding, with HOME and the XDG folders pointing into a temporary
// folder.
#include "support/gui/guitesthome.h"
#include "widgetbindinghost.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (!lvxtest::useTemporaryGuiHome(lvxtest::programHome()))
        return 1;

    int exitCode = 0;
    {
        lvxtest::WidgetBindingTestApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        exitCode = RUN_ALL_TESTS();
    }
    return exitCode;
}

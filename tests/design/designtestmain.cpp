// The design tests run inside one widget application (offscreen) that hosts
// each test's binding, with HOME and the XDG folders in a temporary folder,
// and with design management's dialogs and focus settling installed.
#include "design/widgets/designwidgetservices.h"
#include "designhost.h"
#include "shell/windowsettings.h"
#include "support/gui/guitesthome.h"
#include "toolkit/widgets/richtextresources.h"

#include <gtest/gtest.h>

namespace lvxtest::design {

DesignTestApplication::DesignTestApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_startDirectory(QDir::current())
{
    varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
}

DesignTestApplication &DesignTestApplication::running()
{
    return *static_cast<DesignTestApplication *>(QCoreApplication::instance());
}

ScopedDesignBinding::ScopedDesignBinding(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        m_texts << argument.toLocal8Bit();
    for (QByteArray &text : m_texts)
        m_argv.push_back(text.data());
    m_argv.push_back(nullptr);
    m_binding = std::make_unique<norda::config_toolkit::ZvLvxEnv>(int(arguments.size()), m_argv.data(), true);
    DesignTestApplication::running().setBinding(m_binding.get());
}

ScopedDesignBinding::~ScopedDesignBinding()
{
    DesignTestApplication::running().setBinding(nullptr);
}

} // namespace lvxtest::design

int main(int argc, char **argv)
{
    if (!lvxtest::useTemporaryGuiHome(lvxtest::programHome()))
        return 1;

    int exitCode = 0;
    {
        lvxtest::design::DesignTestApplication app(argc, argv);
        app.setApplicationName("design-test");
        norda::config_toolkit::installDesignWidgetServices();
        // The shell's settings store keeps the folder of its first use and
        // writes there at exit: bind it to this home, which outlives it,
        // rather than to the temporary HOME of whichever test comes first.
        norda::config_toolkit::settings();
        ::testing::InitGoogleTest(&argc, argv);
        exitCode = RUN_ALL_TESTS();
    }
    return exitCode;
}

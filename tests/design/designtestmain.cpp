// The design tests run inside one widget application (offscreen) that hosts
// each test's binding, with HOME and the XDG folders in a temporary folder.
#include "designhost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace lvxtest::design {

DesignTestApplication::DesignTestApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_startDirectory(QDir::current())
{}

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
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary HOME\n");
        return 1;
    }
    const QByteArray homePath = home.path().toLocal8Bit();
    qputenv("HOME", homePath);
    qputenv("XDG_DATA_HOME", homePath + "/.local/share");
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");
    qputenv("XDG_CACHE_HOME", homePath + "/.cache");

    int exitCode = 0;
    {
        lvxtest::design::DesignTestApplication app(argc, argv);
        app.setApplicationName("design-test");
        ::testing::InitGoogleTest(&argc, argv);
        exitCode = RUN_ALL_TESTS();
    }
    return exitCode;
}

// The binding tests run inside one application object that hosts each
// test's binding, with HOME pointing into a temporary folder so that nothing
// reaches the machine's own settings.
#include "bindinghost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace lvxtest {

BindingTestApplication::BindingTestApplication(int &argc, char **argv)
    : QCoreApplication(argc, argv)
    , m_startDirectory(QDir::current())
{}

BindingTestApplication &BindingTestApplication::running()
{
    return *static_cast<BindingTestApplication *>(QCoreApplication::instance());
}

ScopedBinding::ScopedBinding(const QStringList &arguments, bool keepLibraryArguments)
{
    for (const QString &argument : arguments)
        m_texts << argument.toLocal8Bit();
    for (QByteArray &text : m_texts)
        m_argv.push_back(text.data());
    m_argv.push_back(nullptr);
    m_binding = std::make_unique<norda::config_toolkit::ZvLvxEnv>(int(arguments.size()), m_argv.data(),
                                                                   keepLibraryArguments);
    BindingTestApplication::running().setBinding(m_binding.get());
}

ScopedBinding::~ScopedBinding()
{
    BindingTestApplication::running().setBinding(nullptr);
}

} // namespace lvxtest

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary HOME\n");
        return 1;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    int exitCode = 0;
    {
        lvxtest::BindingTestApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        exitCode = RUN_ALL_TESTS();
    }
    return exitCode;
}

#pragma once

#include "binding/lvxenv.h"
#include "binding/lvxenvhost.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace lvxtest {

// The application object of the binding tests: a plain QCoreApplication
// that hosts whichever binding the running test made, so that each test
// makes its own in a temporary home.
class BindingTestApplication : public QCoreApplication, public norda::config_toolkit::ZvLvxEnvHost
{
public:
    BindingTestApplication(int &argc, char **argv);

    norda::config_toolkit::ZvLvxEnv *lvxEnv() const override { return m_binding; }
    QDir startDirectory() const override { return m_startDirectory; }

    void setBinding(norda::config_toolkit::ZvLvxEnv *binding) { m_binding = binding; }
    void setStartDirectory(const QDir &directory) { m_startDirectory = directory; }

    static BindingTestApplication &running();

private:
    norda::config_toolkit::ZvLvxEnv *m_binding = nullptr;
    QDir m_startDirectory;
};

// A binding made from `arguments` (the program name first) and hosted by
// the test application while the object lives; the argument texts live as
// long as the binding.
class ScopedBinding
{
public:
    explicit ScopedBinding(const QStringList &arguments, bool keepLibraryArguments = true);
    ~ScopedBinding();
    ScopedBinding(const ScopedBinding &) = delete;
    ScopedBinding &operator=(const ScopedBinding &) = delete;

    norda::config_toolkit::ZvLvxEnv &binding() { return *m_binding; }
    norda::config_toolkit::ZvLvxEnv *operator->() { return m_binding.get(); }
    // The caller's argument array, which the binding keeps pointers into.
    char **argv() { return m_argv.data(); }

private:
    QList<QByteArray> m_texts;
    std::vector<char *> m_argv;
    std::unique_ptr<norda::config_toolkit::ZvLvxEnv> m_binding;
};

} // namespace lvxtest

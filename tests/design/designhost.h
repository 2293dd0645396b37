#pragma once

#include "binding/lvxenv.h"
#include "binding/lvxenvhost.h"

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace lvxtest::design {

// The widget application of the design tests; it hosts whichever binding
// the running test made.
class DesignTestApplication : public QApplication, public norda::config_toolkit::ZvLvxEnvHost
{
public:
    DesignTestApplication(int &argc, char **argv);

    norda::config_toolkit::ZvLvxEnv *lvxEnv() const override { return m_binding; }
    QDir startDirectory() const override { return m_startDirectory; }
    void setBinding(norda::config_toolkit::ZvLvxEnv *binding) { m_binding = binding; }

    static DesignTestApplication &running();

private:
    norda::config_toolkit::ZvLvxEnv *m_binding = nullptr;
    QDir m_startDirectory;
};

// A binding made from `arguments` (the program name first), hosted while
// the object lives.
class ScopedDesignBinding
{
public:
    explicit ScopedDesignBinding(const QStringList &arguments);
    ~ScopedDesignBinding();
    ScopedDesignBinding(const ScopedDesignBinding &) = delete;
    ScopedDesignBinding &operator=(const ScopedDesignBinding &) = delete;

private:
    QList<QByteArray> m_texts;
    std::vector<char *> m_argv;
    std::unique_ptr<norda::config_toolkit::ZvLvxEnv> m_binding;
};

} // namespace lvxtest::design

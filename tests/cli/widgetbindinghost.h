#pragma once

#include "binding/lvxenvhost.h"
#include "toolkit/widgets/richtextresources.h"

#include <QApplication>
#include <QDir>

namespace lvxtest {

// The application object of the binding's widget tests: a QApplication, as
// a graphical host has, that hosts whichever binding the running test made.
class WidgetBindingTestApplication : public QApplication, public norda::config_toolkit::ZvLvxEnvHost
{
public:
    WidgetBindingTestApplication(int &argc, char **argv) : QApplication(argc, argv)
    {
        varentek::lvx::shared_toolkit::installRichTextResourcePolicy();
    }

    norda::config_toolkit::ZvLvxEnv *lvxEnv() const override { return m_binding; }
    QDir startDirectory() const override { return m_startDirectory; }

    void setBinding(norda::config_toolkit::ZvLvxEnv *binding) { m_binding = binding; }

    static WidgetBindingTestApplication &running()
    {
        return *static_cast<WidgetBindingTestApplication *>(QCoreApplication::instance());
    }

private:
    norda::config_toolkit::ZvLvxEnv *m_binding = nullptr;
    QDir m_startDirectory = QDir::current();
};

} // namespace lvxtest

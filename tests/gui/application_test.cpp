// The graphical application object: it holds the binding that the static
// services find, and hands on the system's requests to open a file.
#include "binding/lvxenv.h"
#include "binding/widgets/application.h"

#include <QDir>
#include <QFileOpenEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using norda::config_toolkit::ZvApplication;
using norda::config_toolkit::ZvLvxEnv;

namespace {

TEST(ZvApplication, HoldsTheBindingTheServicesFind)
{
    auto* app = qobject_cast<ZvApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ASSERT_NE(app->lvxEnv(), nullptr);
    EXPECT_EQ(ZvLvxEnv::instance(), app->lvxEnv());
    EXPECT_EQ(ZvLvxEnv::startDirectory(), QDir::current().absolutePath());
}

TEST(ZvApplication, AFileOpenEventEmitsOpenFile)
{
    auto* app = qobject_cast<ZvApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QSignalSpy opened(app, &ZvApplication::openFile);
    QCoreApplication::postEvent(app, new QFileOpenEvent(QStringLiteral("/work/my designs/board #1.norda")));
    for (int turn = 0; turn < 100 && opened.isEmpty(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toString(), "/work/my designs/board #1.norda");
}

} // namespace

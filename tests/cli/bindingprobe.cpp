// A program for the tests of the rules that read the executable's own
// location: it makes the command-line application object and prints what
// the binding then answers, one "key=value" line each. With "libraries
// <design>" among its arguments it also looks up the design's libraries.
#include "binding/coreapplication.h"
#include "binding/lvxenv.h"

#include <QTextStream>

using norda::config_toolkit::ZvCoreApplication;
using norda::config_toolkit::ZvLvxEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;

int main(int argc, char **argv)
{
    ZvCoreApplication app(argc, argv, true);
    QTextStream out(stdout);
    out << "environment=" << (ZvLvxEnv::queryEnvironment() ? 1 : 0) << '\n';
    out << "toolsDatabase=" << (ZvLvxEnv::toolsDatabase() ? 1 : 0) << '\n';
    out << "loadData=" << (ZvLvxEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS) ? 1 : 0) << '\n';
    out << "toolsDirectory=" << ZvLvxEnv::toolsDirectory().absolutePath() << '\n';
    out << "startDirectory=" << ZvLvxEnv::startDirectory() << '\n';

    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype libraries = arguments.indexOf(QStringLiteral("libraries"));
    if (libraries >= 0 && libraries + 1 < arguments.size()) {
        const auto info = ZvLvxEnv::loadDeviceSupportInfo(arguments.at(libraries + 1));
        out << "code=" << info.status().code() << '\n';
        if (info.hasValue()) {
            out << "kind=" << info.value().pathsAreDefault() << '\n';
            out << "files=" << info.value().paths().join(QLatin1Char(',')) << '\n';
        } else {
            out << "message=" << QString(info.status().message()).replace(QLatin1Char('\n'), QLatin1Char('|'))
                << '\n';
        }
        out << "variable=" << qEnvironmentVariable("LVX_DEVICE_LIBRARY_PATHS") << '\n';
    }
    return 0;
}

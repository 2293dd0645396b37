// Graphical tests run inside one QApplication, with HOME and the XDG
// folders pointing into a temporary folder so that nothing the tests do
// (settings, caches) reaches the machine's own files.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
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
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        exitCode = RUN_ALL_TESTS();
    }
    return exitCode;
}

#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"
#include "support/toolkit/recordingconsole.h"
#include "toolkit/env/lvxdeviceconnectionmanager.h"

#include <QLibrary>
#include <QSignalSpy>

#include <gtest/gtest.h>

// Runs where the bridge library cannot be found (no LD_LIBRARY_PATH to it).
TEST(DeviceConnectionWithoutBridge, InitReportsTheMissingBridgeOnce)
{
    lvxtest::ensureCoreApplication();
    ASSERT_FALSE(QLibrary(QStringLiteral("zvbridge")).load()) << "this test needs the bridge library out of reach";

    lvxtest::RecordingStatusConsole console;
    LvxDeviceConnectionManager manager(&console);
    QSignalSpy connected(&manager, &LvxDeviceConnectionManager::deviceConnected);
    QSignalSpy disconnected(&manager, &LvxDeviceConnectionManager::deviceDisconnected);
    manager.initZvBridge();
    manager.initZvBridge();

    EXPECT_EQ(console.lines(), QStringList({"3:Unable to create ZvBridge."}));
    EXPECT_EQ(connected.count() + disconnected.count(), 0);

    // Without a console the messages are dropped.
    LvxDeviceConnectionManager silent(nullptr);
    silent.initZvBridge();
}

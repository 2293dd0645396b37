#include "support/queryapi/eventwait.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/temporaryhome.h"
#include "support/toolkit/recordingconsole.h"
#include "toolkit/env/lvxdeviceconnectionmanager.h"
#include "toolkit/env/zvbridge.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using lvxtest::ConsoleRecord;
using lvxtest::RecordingStatusConsole;
using varentek::lvx::shared_toolkit::ConsoleFlag;
using varentek::lvx::shared_toolkit::ConsoleFlags;

namespace {

// The list is untidy on purpose: spaces around an entry, upper-case hex, a product id without its
// leading zero and an entry that is no id at all. Devices written as 1366:0105 and 0d28:0204 must
// still match, so 204 has to equal 0204.
const QString probeIds = QStringLiteral(" 1366:0105 ,0D28:204,zz:1");

// A sysfs tree as the kernel lays it out: device folders under devices/,
// listed through links in bus/usb/devices/.
class FakeSysfs
{
public:
    QString root() const { return m_dir.path(); }

    // The link under bus/usb/devices is made last, because the bridge may poll at the same moment
    // and must not find a device whose files are still missing. Without a name there is no product
    // file at all, which differs from a product file holding an empty line. A failed ASSERT leaves
    // only this helper; the test that called it goes on.
    void addDevice(const QString &folder, const QByteArray &vendor, const QByteArray &product,
                   const QByteArray &serial, const std::optional<QByteArray> &name) const
    {
        const QString device = m_dir.filePath(QStringLiteral("devices/usb1/") + folder);
        ASSERT_TRUE(QDir().mkpath(device));
        write(device + "/idVendor", vendor + '\n');
        write(device + "/idProduct", product + '\n');
        write(device + "/serial", serial + '\n');
        if (name)
            write(device + "/product", *name);
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("bus/usb/devices"))));
        ASSERT_TRUE(QFile::link(device, m_dir.filePath(QStringLiteral("bus/usb/devices/") + folder)));
    }
    void addProbe(const QString &folder, const QByteArray &serial, const std::optional<QByteArray> &name) const
    {
        addDevice(folder, "1366", "0105", serial, name);
    }
    // The link goes first, in the reverse order of addDevice, so the device leaves the listing
    // before its files disappear.
    void removeDevice(const QString &folder) const
    {
        QFile::remove(m_dir.filePath(QStringLiteral("bus/usb/devices/") + folder));
        QDir(m_dir.filePath(QStringLiteral("devices/usb1/") + folder)).removeRecursively();
    }

private:
    static void write(const QString &path, const QByteArray &content)
    {
        // The file is flushed and closed when this object goes out of scope, so the content is on
        // disk before addDevice makes the link.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir m_dir;
};

// The stand-in keeps one bridge per process, so the test reaches the same
// bridge as the manager and can see what it lists.
ZvBridge *standInBridge()
{
    // Destroying a QLibrary doesn't unload the library, so the returned bridge stays valid after
    // this local object is gone.
    QLibrary library(QStringLiteral("zvbridge"));
    if (!library.load())
        return nullptr;
    const auto factory = reinterpret_cast<ZvBridgeFactory>(library.resolve("createZvBridge"));
    return factory ? factory() : nullptr;
}

// The bulk ids the bridge lists now. Once the list shows a change, the
// bridge has made its callbacks for it.
QStringList bridgeListing()
{
    ZvBridge *bridge = standInBridge();
    ZvBridgeDevice **devices = nullptr;
    const int count = bridge->getConnectedDevices(&devices);
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids << QString::fromUtf8(devices[i]->bulkId);
    // The ids were copied into QStrings above, so the bridge's list can be given back before they
    // are used.
    bridge->freeDeviceList(devices);
    return ids;
}

// Waits for the bridge without running this thread's event loop, so that the
// manager's events stay queued.
bool waitForListing(const QStringList &expected)
{
    QDeadlineTimer deadline(lvxtest::eventWaitLimitMs);
    // The comparison includes the order, so callers name the ids in the order in which the bridge
    // lists them.
    while (bridgeListing() != expected) {
        if (deadline.hasExpired())
            return false;
        // Sleeping gives the bridge time to poll, and unlike a nested event loop it delivers
        // nothing to the manager.
        QThread::msleep(1);
    }
    return true;
}

QStringList traceLines(const QString &text)
{
    // The trace ends in a newline, and without SkipEmptyParts that would add an empty last entry.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Holds the tree, the trace folder, the environment and the recorders for one test. Managers write
// to m_console, and the connected lambdas append to m_signals and m_signalThreads through this
// object, so a manager must be gone before the fixture is. The tests see to that by keeping it in
// a local unique_ptr.
class DeviceConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lvxtest::ensureCoreApplication();
        ASSERT_NE(standInBridge(), nullptr) << "libzvbridge.so must be on LD_LIBRARY_PATH";
        m_environment.set("ZVBRIDGE_SYSFS_ROOT", m_sysfs.root());
        m_environment.set("ZVBRIDGE_PROBE_IDS", probeIds);
        m_environment.set("ZVBRIDGE_POLL_MS", QStringLiteral("2"));
        m_environment.set("ZVBRIDGE_TRACE", m_traceDir.filePath(QStringLiteral("trace.txt")));
        // A fault set outside the test would make the bridge fail in tests that expect it to work,
        // so each test starts without one.
        m_environment.unset("ZVBRIDGE_FAULT");
    }

    std::unique_ptr<LvxDeviceConnectionManager> makeManager()
    {
        // Both signals are connected before initZvBridge is called, since probes already present
        // are announced during that call. The connections are direct, so each lambda runs on the
        // thread that emits. An automatic connection would move a signal emitted on a wrong thread
        // over to the manager's thread and hide the mistake from m_signalThreads.
        auto manager = std::make_unique<LvxDeviceConnectionManager>(&m_console);
        QObject::connect(manager.get(), &LvxDeviceConnectionManager::deviceConnected, manager.get(),
                         [this](const QString &id, const QString &name) {
                             m_signals << QStringLiteral("connected %1 %2").arg(id, name);
                             m_signalThreads << QThread::currentThread();
                         }, Qt::DirectConnection);
        QObject::connect(manager.get(), &LvxDeviceConnectionManager::deviceDisconnected, manager.get(),
                         [this](const QString &id) {
                             m_signals << QStringLiteral("disconnected %1").arg(id);
                             m_signalThreads << QThread::currentThread();
                         }, Qt::DirectConnection);
        return manager;
    }

    QStringList trace() const
    {
        QFile file(m_traceDir.filePath(QStringLiteral("trace.txt")));
        // A trace file that can't be opened gives an empty list, so a comparison with expected
        // calls fails instead of the test stopping here.
        return file.open(QIODevice::ReadOnly) ? traceLines(QString::fromUtf8(file.readAll())) : QStringList();
    }

    // Every message went to the console with the same flags, on this thread.
    void expectConsoleOnThisThread() const
    {
        for (const ConsoleRecord &record : m_console.records()) {
            SCOPED_TRACE(record.text.toStdString());
            EXPECT_EQ(record.flags, ConsoleFlags(ConsoleFlag::NoLog));
            EXPECT_EQ(record.thread, QThread::currentThread());
        }
        // The signal threads were noted inside the direct slots, so this shows where the manager
        // emitted, not where a queued copy arrived.
        for (QThread *thread : m_signalThreads)
            EXPECT_EQ(thread, QThread::currentThread());
    }

    FakeSysfs m_sysfs;
    QTemporaryDir m_traceDir;
    lvxtest::ScopedEnvironment m_environment;
    RecordingStatusConsole m_console;
    QStringList m_signals;
    QList<QThread *> m_signalThreads;
};

} // namespace

TEST_F(DeviceConnection, ProbesPresentAtStartAreReportedInTheBridgesOrder)
{
    // Folder 1-2 is created before 1-1 but expected after it, so the order can't be that of
    // creation. The third device is not among the probe ids and has to be left out.
    m_sysfs.addProbe("1-2", "000000002222", QByteArray("Probe B\n"));
    m_sysfs.addDevice("1-1", "0d28", "0204", "000000001111", QByteArray("Probe A\n"));
    m_sysfs.addDevice("1-3", "046d", "c52b", "NOTAPROBE", QByteArray("Receiver\n"));
    // The kernel lists interfaces beside devices. This entry has no idVendor or idProduct file and
    // must not be taken for a probe.
    ASSERT_TRUE(QDir().mkpath(m_sysfs.root() + "/bus/usb/devices/1-1:1.0"));

    auto manager = makeManager();
    manager->initZvBridge();

    // No event loop has run yet, so probes present at the start are announced inside initZvBridge
    // itself.
    EXPECT_EQ(m_signals, QStringList({"connected 000000001111 Probe A", "connected 000000002222 Probe B"}));
    EXPECT_EQ(m_console.lines(), QStringList({"0:ZvBridge version: 1.2.3.4",
                                              "0:Device connected: Probe A (000000001111)",
                                              "0:Device connected: Probe B (000000002222)"}));
    EXPECT_EQ(manager->connectedDevices(),
              QList<LvxDeviceConnectionManager::DeviceEntry>({{"000000001111", "Probe A"},
                                                              {"000000002222", "Probe B"}}));
    // The callback is set before the list is fetched, so a probe plugged in between the two isn't
    // lost. Each probe is opened, asked for its name and closed before the next one, and the list
    // is freed only after the last probe is done with.
    const QStringList calls = {"initialize 5",         "setDeviceCallback", "getVersion",
                               "getConnectedDevices",  "openDevice 000000001111", "getDeviceInfo",
                               "closeDevice",          "openDevice 000000002222", "getDeviceInfo",
                               "closeDevice",          "freeDeviceList"};
    EXPECT_EQ(trace(), calls);
    expectConsoleOnThisThread();

    // Only the first call does anything.
    manager->initZvBridge();
    EXPECT_EQ(m_console.records().size(), 3);
    EXPECT_EQ(trace(), calls);
}

TEST_F(DeviceConnection, NameComesFromTheProductFile)
{
    const QString noData =
        "1:Unable to get device name: Probelink was unable to provide data for the device.";
    // A device without a product file and a bridge that returns no record lead to the same
    // warning, while an empty product line has a warning of its own. The NUL case passes its
    // length of 10 (5 + 1 + 4), since the constructor would otherwise stop at the NUL. In the
    // UTF-8 case the final e is written as \x65, because a plain e after \xa9 would be read as one
    // more hex digit.
    struct Case
    {
        const char *name;
        std::optional<QByteArray> product;
        QString expectedName;
        QStringList warnings;
        const char *fault = "";
    } cases[] = {
        {"plain", QByteArray("J-Link PLUS\n"), "J-Link PLUS", {}},
        {"no record from the bridge", QByteArray("J-Link PLUS\n"), "Unknown Device", {noData}, "getDeviceInfo"},
        {"UTF-8", QByteArray("Sonde \xc3\xa9tag\xc3\xa9\x65"), QString::fromUtf8("Sonde \xc3\xa9tag\xc3\xa9\x65"), {}},
        {"no product file", std::nullopt, "Unknown Device", {noData}},
        {"empty product", QByteArray("\n"), "Unknown Device",
         {"1:Unable to get device name: empty Quix UID Info name."}},
        {"cut at a NUL byte", QByteArray("Probe\0tail", 10), "Probe", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a tree of its own, so the same folder and serial number can be used
        // again. The manager is declared later and therefore destroyed before the tree.
        FakeSysfs sysfs;
        m_environment.set("ZVBRIDGE_SYSFS_ROOT", sysfs.root());
        m_environment.set("ZVBRIDGE_FAULT", c.fault);
        sysfs.addProbe("2-1", "SERIAL42", c.product);
        m_console.clear();
        m_signals.clear();

        auto manager = makeManager();
        manager->initZvBridge();

        // Any warning stands between the version line and the announcement: the name is settled
        // first, and a probe without a usable name is still announced, as Unknown Device.
        QStringList expected = c.warnings;
        expected.prepend("0:ZvBridge version: 1.2.3.4");
        expected << QStringLiteral("0:Device connected: %1 (SERIAL42)").arg(c.expectedName);
        EXPECT_EQ(m_console.lines(), expected);
        EXPECT_EQ(m_signals, QStringList({"connected SERIAL42 " + c.expectedName}));
    }
}

TEST_F(DeviceConnection, PlugAndUnplugArriveOnTheOwnersThread)
{
    auto manager = makeManager();
    manager->initZvBridge();
    EXPECT_EQ(m_console.lines(), QStringList({"0:ZvBridge version: 1.2.3.4"}));
    m_console.clear();

    QSignalSpy connected(manager.get(), &LvxDeviceConnectionManager::deviceConnected);
    QSignalSpy disconnected(manager.get(), &LvxDeviceConnectionManager::deviceDisconnected);
    // The device that is no probe goes in first. If it were announced, the exact lists checked at
    // the end would show it.
    m_sysfs.addDevice("3-1", "046d", "c52b", "NOTAPROBE", QByteArray("Receiver\n"));
    m_sysfs.addProbe("3-2", "PLUGGED", QByteArray("Hot Probe\n"));
    // The wait runs the event loop, which delivers the queued connect event. Only then is the
    // probe removed, so the two events can't merge into no change at all.
    ASSERT_TRUE(connected.wait(lvxtest::eventWaitLimitMs));
    m_sysfs.removeDevice("3-2");
    ASSERT_TRUE(disconnected.wait(lvxtest::eventWaitLimitMs));

    // The disconnect line still carries the name, although the device's files are gone by then, so
    // the manager has to remember it from the connect.
    EXPECT_EQ(m_signals, QStringList({"connected PLUGGED Hot Probe", "disconnected PLUGGED"}));
    EXPECT_EQ(m_console.lines(), QStringList({"0:Device connected: Hot Probe (PLUGGED)",
                                              "0:Device disconnected: Hot Probe (PLUGGED)"}));
    EXPECT_TRUE(manager->connectedDevices().isEmpty());
    expectConsoleOnThisThread();
}

TEST_F(DeviceConnection, ProbeGoneBeforeItOpensIsAnnouncedAsUnknown)
{
    auto manager = makeManager();
    manager->initZvBridge();
    m_console.clear();

    // The connect event reaches the manager as a queued call; the probe goes
    // just before the manager handles it.
    struct UnplugFirst : QObject
    {
        std::function<void()> unplug;
        // Runs before the manager handles the event. Returning false passes the event on, so the
        // manager still receives the connect call, now for a probe that has left.
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Queued calls arrive as MetaCall events. std::exchange empties unplug before running
            // it, so later queued calls, such as the disconnect, don't remove the device again.
            if (event->type() == QEvent::MetaCall && unplug)
                std::exchange(unplug, nullptr)();
            return false;
        }
    } filter;
    filter.unplug = [this] { m_sysfs.removeDevice("4-1"); };
    manager->installEventFilter(&filter);

    QSignalSpy connected(manager.get(), &LvxDeviceConnectionManager::deviceConnected);
    m_sysfs.addProbe("4-1", "SHORTLIVED", QByteArray("Brief\n"));
    ASSERT_TRUE(connected.wait(lvxtest::eventWaitLimitMs));

    // The disconnect may already have been handled too, so just the first signal and the first two
    // console lines are compared.
    EXPECT_EQ(m_signals.value(0), "connected SHORTLIVED Unknown Device");
    EXPECT_EQ(m_console.lines().mid(0, 2),
              QStringList({"1:Unable to get device name: The device is no longer connected.",
                           "0:Device connected: Unknown Device (SHORTLIVED)"}));
    EXPECT_TRUE(trace().contains("openDevice SHORTLIVED"));
    // Opening failed, so there is no open device and closing one would be wrong.
    EXPECT_FALSE(trace().contains("closeDevice"));
}

TEST_F(DeviceConnection, BridgeFailuresAreReportedOnce)
{
    struct Case
    {
        const char *fault;
        QString message;
        QStringList calls;
        // True where the failure comes after setDeviceCallback, as the expected calls show. A
        // failed initialize stops before that step, so no later event can arrive.
        bool callbackStays;
    } cases[] = {
        {"initialize",
         "3:Error while initializing ZvBridge: return=Initialization failed on request (ZVBRIDGE_FAULT=initialize).",
         {"initialize 5"}, false},
        {"getVersion",
         "3:Error while getting ZvBridge version: return=The version is unavailable on request "
         "(ZVBRIDGE_FAULT=getVersion).",
         {"initialize 5", "setDeviceCallback", "getVersion"}, true},
        {"throw", "3:ZvBridge error: getVersion failed on request (ZVBRIDGE_FAULT=throw)",
         {"initialize 5", "setDeviceCallback", "getVersion"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        FakeSysfs sysfs;
        // A separate trace folder keeps the calls of earlier cases out of this case's list.
        QTemporaryDir traceDir;
        m_environment.set("ZVBRIDGE_SYSFS_ROOT", sysfs.root());
        m_environment.set("ZVBRIDGE_TRACE", traceDir.filePath("trace.txt"));
        m_environment.set("ZVBRIDGE_FAULT", c.fault);
        sysfs.addProbe("5-1", "PRESENT", QByteArray("Early\n"));
        m_console.clear();
        m_signals.clear();

        auto manager = makeManager();
        manager->initZvBridge();
        // The second call must not try again after a failure: one message and one run of bridge
        // calls are expected in total.
        manager->initZvBridge();

        EXPECT_EQ(m_console.lines(), QStringList({c.message}));
        // The probe was there from the start, but the failure came before the list was fetched, so
        // it isn't announced.
        EXPECT_TRUE(m_signals.isEmpty());
        QFile traceFile(traceDir.filePath("trace.txt"));
        ASSERT_TRUE(traceFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(traceLines(QString::fromUtf8(traceFile.readAll())), c.calls);

        if (c.callbackStays) {
            // Probes plugged in later are still reported.
            QSignalSpy connected(manager.get(), &LvxDeviceConnectionManager::deviceConnected);
            sysfs.addProbe("5-2", "LATER", QByteArray("Late\n"));
            ASSERT_TRUE(connected.wait(lvxtest::eventWaitLimitMs));
            // The list holds the later probe alone: the one present at the start isn't caught up
            // on when a new one arrives.
            EXPECT_EQ(m_signals, QStringList({"connected LATER Late"}));
        }
    }
}

TEST_F(DeviceConnection, DisconnectOfAnUnknownProbeDoesNothing)
{
    // With the version unavailable, the probe present at start is never
    // announced, but its disconnect still arrives.
    m_environment.set("ZVBRIDGE_FAULT", "getVersion");
    m_sysfs.addProbe("6-1", "NEVERSEEN", QByteArray("Quiet\n"));
    auto manager = makeManager();
    manager->initZvBridge();
    m_console.clear();

    m_sysfs.removeDevice("6-1");
    ASSERT_TRUE(waitForListing({}));
    // The listing has changed, so the callback has been made and its event is queued. Delivering
    // it here makes the empty results below meaningful; without this step they would also hold for
    // an event not yet handled.
    QCoreApplication::sendPostedEvents(manager.get());

    EXPECT_TRUE(m_console.lines().isEmpty());
    EXPECT_TRUE(m_signals.isEmpty());
}

TEST_F(DeviceConnection, RepeatedBulkIdIsRecordedTwiceAndRemovedOnce)
{
    // Two probes with one serial number (the bridge opens the first in its
    // order by that id), and one named like the text the list lookup gives
    // for a missing entry.
    m_sysfs.addProbe("7-1", "TWIN", QByteArray("First twin\n"));
    m_sysfs.addProbe("7-3", "ODDNAME", QByteArray("Device not found\n"));
    auto manager = makeManager();
    manager->initZvBridge();
    QSignalSpy connected(manager.get(), &LvxDeviceConnectionManager::deviceConnected);
    // Folder 7-0 sorts before 7-1, so opening TWIN now reaches the new device and the entry is
    // recorded as Second twin.
    m_sysfs.addProbe("7-0", "TWIN", QByteArray("Second twin\n"));
    ASSERT_TRUE(connected.wait(lvxtest::eventWaitLimitMs));
    EXPECT_EQ(manager->connectedDevices(),
              QList<LvxDeviceConnectionManager::DeviceEntry>(
                  {{"TWIN", "First twin"}, {"ODDNAME", "Device not found"}, {"TWIN", "Second twin"}}));
    m_console.clear();
    m_signals.clear();

    // Folder 7-0 holds the second twin, but a disconnect carries just the bulk id. The manager
    // drops the first entry with that id, so First twin is reported as gone and Second twin stays
    // in the list, although it is the first device that remains plugged in.
    m_sysfs.removeDevice("7-0");
    m_sysfs.removeDevice("7-3");
    ASSERT_TRUE(waitForListing({"TWIN"}));
    QCoreApplication::sendPostedEvents(manager.get());

    EXPECT_EQ(m_console.lines(), QStringList({"0:Device disconnected: First twin (TWIN)",
                                              "0:Device disconnected: Device not found (ODDNAME)"}));
    // ODDNAME is reported like any other probe, so a real name that reads like the missing-entry
    // text must not pass for a failed lookup.
    EXPECT_EQ(m_signals, QStringList({"disconnected TWIN", "disconnected ODDNAME"}));
    EXPECT_EQ(manager->connectedDevices(),
              QList<LvxDeviceConnectionManager::DeviceEntry>({{"TWIN", "Second twin"}}));
}

TEST_F(DeviceConnection, DestroyedManagerIsNeverCalledBack)
{
    m_sysfs.addProbe("8-1", "STAYING", QByteArray("Stay\n"));
    auto manager = makeManager();
    manager->initZvBridge();

    // An event still queued for the manager when it goes...
    m_sysfs.addProbe("8-2", "QUEUED", QByteArray("Queued\n"));
    // This wait doesn't run the event loop, so the event for QUEUED is still pending when the
    // manager is destroyed.
    ASSERT_TRUE(waitForListing({"STAYING", "QUEUED"}));
    manager.reset();
    // The destructor has to take the callback back from the bridge, which lives on for the whole
    // process and would otherwise call into a freed manager.
    EXPECT_EQ(trace().last(), "setDeviceCallback null");

    // ...and the bridge polling on afterwards.
    m_sysfs.removeDevice("8-1");
    m_sysfs.removeDevice("8-2");
    ASSERT_TRUE(waitForListing({}));
    m_sysfs.addProbe("8-3", "AFTER", QByteArray("After\n"));
    ASSERT_TRUE(waitForListing({"AFTER"}));
    // Gives any call that is still queued its chance to run, so a leftover would show up here and
    // not in a later test.
    QCoreApplication::processEvents();

    EXPECT_EQ(m_signals, QStringList({"connected STAYING Stay"}));
}

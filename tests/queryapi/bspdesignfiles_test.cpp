// The design files found in a board folder are what its configurators are
// started on.
#include "queryapi/bsp/bspconfigurators.h"
#include "queryapi/bsp/bspdevicechange.h"
#include "support/queryapi/refusedfiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace varentek::lvx::lvxqueryapi;

namespace {

void writeFile(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<design/>");
}

} // namespace

// Only regular files of the board are design files: a pipe, a device, a
// folder or a link leading out of the board is left out, while a link to a
// regular file of the board counts.
TEST(BspDesignFiles, OnlyRegularFilesInsideTheBoardAreListed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir board(root.filePath("TARGET_x"));
    writeFile(board.filePath("config/design.norda"));
    writeFile(board.filePath("config/real.b2"));
    writeFile(root.filePath("outside/design.brd"));
    ASSERT_TRUE(QFile::link("real.b2", board.filePath("config/design.b2")));
    ASSERT_TRUE(QFile::link("../../outside/design.brd", board.filePath("config/design.brd")));
    ASSERT_TRUE(QFile::link("/dev/null", board.filePath("config/design.dev")));
    ASSERT_TRUE(QFile::link("gone", board.filePath("config/design.gone")));
    ASSERT_TRUE(board.mkpath("config/design.dir"));
    // A main design file that is a pipe must not make its folder the design's.
    const lvxtest::FedNamedPipe mainPipe(board.filePath("pipes/design.norda"), "<design/>");
    const lvxtest::FedNamedPipe pipe(board.filePath("pipes/design.cfg"), "<design/>");
    ASSERT_TRUE(mainPipe.isReady());
    ASSERT_TRUE(pipe.isReady());

    const BspDesignFiles found = scanBspDesignFiles(board);
    EXPECT_TRUE(found.mainFound);
    EXPECT_EQ(found.mainDir.absolutePath(), board.absoluteFilePath("config"));
    const QMap<QString, QStringList> expected{{"b2", {board.absoluteFilePath("config/design.b2")}},
                                              {"norda", {board.absoluteFilePath("config/design.norda")}}};
    EXPECT_EQ(found.bySuffix, expected);
}

// A folder link inside the board is not entered, whether it leads out of the
// board or back into it; a board reached through a link, its own or that of
// a folder above it, still lists its files and its links inside it.
TEST(BspDesignFiles, LinkedFoldersAreNotEnteredAndALinkedBoardIsListed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir board(root.filePath("real/TARGET_x"));
    writeFile(board.filePath("config/design.norda"));
    writeFile(board.filePath("config/real.b2"));
    writeFile(root.filePath("outside/design.cfg"));
    writeFile(root.filePath("outside/design.norda"));
    ASSERT_TRUE(QFile::link("real.b2", board.filePath("config/design.b2")));
    ASSERT_TRUE(QFile::link("../../outside", board.filePath("out")));
    ASSERT_TRUE(QFile::link("config", board.filePath("again")));
    ASSERT_TRUE(QFile::link("real", root.filePath("boards")));
    ASSERT_TRUE(QFile::link("real/TARGET_x", root.filePath("board")));

    for (const char *path : {"real/TARGET_x", "boards/TARGET_x", "board"}) {
        SCOPED_TRACE(path);
        const QDir scanned(root.filePath(path));
        const BspDesignFiles found = scanBspDesignFiles(scanned);
        EXPECT_TRUE(found.mainFound);
        EXPECT_EQ(found.mainDir.absolutePath(), scanned.absoluteFilePath("config"));
        const QMap<QString, QStringList> expected{{"b2", {scanned.absoluteFilePath("config/design.b2")}},
                                                  {"norda", {scanned.absoluteFilePath("config/design.norda")}}};
        EXPECT_EQ(found.bySuffix, expected);
    }
}

// What a device change reads back from the design: its devices in order, a
// module's devices once as the module; anything else is named.
TEST(BspDesignFiles, DevicesReadBackFromTheDesign)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        std::optional<QStringList> devices;
    };
    const Case cases[] = {
        {"no devices", "<design/>", QStringList()},
        {"two devices", R"(<design formatVersion="1"><devices><device id="a" mpn="MCU-2"/>)"
                        R"(<device id="b" mpn="COP-3"/></devices><personalities/></design>)",
         QStringList{"MCU-2", "COP-3"}},
        {"a module's devices", R"(<design><devices><device mpn="NRM-100/cpu"/><device mpn="NRM-100/radio"/>)"
                               R"(</devices></design>)",
         QStringList{"NRM-100"}},
        {"a module's devices in other letter case", R"(<design><devices><device mpn="NRM-100/cpu"/>)"
                                                    R"(<device mpn="nrm-100/radio"/></devices></design>)",
         QStringList{"NRM-100"}},
        {"nothing after the devices is read", R"(<design><devices><device mpn="X"/></devices>)"
                                              R"(<devices><device mpn="Y"/></devices><personalities><p)",
         QStringList{"X"}},
        {"devices after other elements", R"(<design><other><devices/></other><devices><device mpn="X"/></devices>)"
                                         R"(</design>)",
         QStringList{"X"}},
        {"not a design", "<board/>", std::nullopt},
        {"not XML", "DEVICE:=A", std::nullopt},
        {"cut short", R"(<design><devices><device mpn="X")", std::nullopt},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("design.norda");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        QString problem;
        EXPECT_EQ(readDesignDevices(path, problem), c.devices);
        EXPECT_EQ(problem.isEmpty(), c.devices.has_value()) << problem.toStdString();
        if (!c.devices)
            EXPECT_TRUE(problem.startsWith("Cannot read the devices of " + path + ": ")) << problem.toStdString();
    }
    QString problem;
    EXPECT_EQ(readDesignDevices(dir.filePath("missing.norda"), problem), std::nullopt);
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_TRUE(sameDeviceNames({"mcu-2", "COP-3"}, {"COP-3", "MCU-2"}));
    EXPECT_FALSE(sameDeviceNames({"MCU-2"}, {"MCU-2", "COP-3"}));
}

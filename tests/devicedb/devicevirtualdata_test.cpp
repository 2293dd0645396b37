#include "devicedbfixtures.h"

#include "devicedb/catalog/dccatalog.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcdevicewithvirtualdata.h"
#include "devicedb/readers/ipblocksreader.h"
#include "devicedb/readers/memoryprotectionreader.h"
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/ipconnectivity.h"
#include "devicedb/views/memories.h"
#include "devicedb/views/studioview.h"
#include "devicedb/views/virtualresources.h"
#include "foundation/libraryinfo.h"
#include "tests/support/toolkit/messagerecorder.h"
#include "tools/devicedbgen/librarywriter.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewstudio;
using namespace norda::devicedbgen;

namespace {

// The LOCAL warnings while it lives.
class LocalWarnings
{
public:
    QStringList texts() const
    {
        QStringList texts;
        for (const lvxtest::RecordedMessage &message : m_recorder.messages(QStringLiteral("LOCAL"))) {
            if (message.level == QtWarningMsg)
                texts.append(message.text);
        }
        return texts;
    }

private:
    lvxtest::MessageRecorder m_recorder;
};

std::shared_ptr<const IZvResourceDefinition> virtualBlock(const char *name, qint32 version, qint32 count)
{
    return std::make_shared<ZvVirtualResourceDefinitionIpBlock>(ZvVirtualResourceDefinitionIpBlock::Fields{
        .name = QString::fromLatin1(name),
        .type = QStringLiteral("vtype"),
        .displayName = QStringLiteral("Virtual"),
        .displayPath = QStringLiteral("virt"),
        .count = count,
        .version = version});
}

std::shared_ptr<const IZvResourceDefinition> virtualLocation(const char *name, std::optional<QString> profile = {})
{
    return std::make_shared<ZvVirtualResourceDefinitionLocation>(ZvVirtualResourceDefinitionLocation::Fields{
        .name = QString::fromLatin1(name),
        .displayName = QStringLiteral("$display_name{1} ") + QString::fromLatin1(name),
        .displayPath = QStringLiteral("p"),
        .count = 3,
        .profile = std::move(profile)});
}

// The groups of the table below, in order.
ZvResourceDefinitionGroups testGroups()
{
    return {
        // A virtual IP block with two instances and its own description.
        {virtualBlock("vblk", 1, 2)},
        // A virtual location below the generated timer, with a profile.
        {std::make_shared<ZvResourceDefinitionIpBlock>(QStringLiteral("tcpwm"), 1),
         virtualLocation("sub", QStringLiteral("subprofile"))},
        // Collides with the timer the view describes: skipped with a warning.
        {virtualBlock("tcpwm", 1, 1), virtualLocation("never")},
        // A location with nothing to be inside of: skipped with a warning.
        {virtualLocation("orphan")},
        // A chain link that finds nothing ends its group quietly.
        {std::make_shared<ZvResourceDefinitionIpBlock>(QStringLiteral("absent"), 1), virtualLocation("lost")},
    };
}

class DeviceVirtualDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZvResultOrError<GeneratedLibrary> written = writeLibrary(smallPresetLibrary(), tree.path());
        ASSERT_TRUE(written.hasValue()) << written.status().message().toStdString();
        catalog = std::make_unique<ZvDcCatalog>(ZvLibraryInfo(0, written.value().descriptionPaths));
        source = catalog->findDevice(QStringLiteral("NR10-0100"));
        ASSERT_NE(source, nullptr);
    }

    lvx_test::TempTree tree;
    std::unique_ptr<ZvDcCatalog> catalog;
    ZvDcDevice *source = nullptr;
};

} // namespace

TEST_F(DeviceVirtualDataTest, GroupsApplyToACopyMadeBeforeTheSourceComputed)
{
    const std::unique_ptr<ZvDcDeviceWithVirtualData> copy = source->makeWithVirtualData(testGroups());
    EXPECT_EQ(copy->name(), source->name());
    EXPECT_EQ(copy->virtualResourceGroups().size(), 5);

    const auto &blocks = copy->ipBlocks();
    ASSERT_TRUE(blocks.hasValue()) << blocks.status().message().toStdString();
    EXPECT_NE(blocks.value(), source->ipBlocks().value());
    const viewhobto::ZvHwIpBlockInstances virtualInstances = blocks.value()->blocks.value(QStringLiteral("vblk"));
    ASSERT_EQ(virtualInstances.size(), 2);
    // The family names a Memories file.
    EXPECT_EQ(virtualInstances.value(1).parameters.value(QStringLiteral("HAS_MEMORY_DATA")), 1);
    // The view's own model is left alone.
    EXPECT_FALSE(source->ipBlocks().value()->blocks.contains(QStringLiteral("vblk")));

    LocalWarnings warnings;
    const auto &map = copy->ipConnectivityMap();
    ASSERT_TRUE(map.hasValue()) << map.status().message().toStdString();
    EXPECT_EQ(warnings.texts(),
              (QStringList{QStringLiteral("A virtual IpBlock is defined that collides with a physical one, tcpwm-1."),
                           QStringLiteral("The virtual resource orphan has no enclosing resource; its group is skipped.")}));
    EXPECT_NE(map.value()->find(QStringLiteral("vblk"), 1), nullptr);
    const std::shared_ptr<ZvIpConnectivity> sub = map.value()->find(QStringLiteral("tcpwm;sub"), 1);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->displayName, QStringLiteral("Timer of NR10 sub"));
    EXPECT_EQ(map.value()->find(QStringLiteral("tcpwm;never"), 1), nullptr);
    EXPECT_EQ(map.value()->find(QStringLiteral("tcpwm"), 1)->includes.size(), 1u);
    // The view's map is unchanged.
    EXPECT_EQ(source->ipConnectivityMap().value()->find(QStringLiteral("tcpwm;sub"), 1), nullptr);
    EXPECT_TRUE(source->ipConnectivityMap().value()->find(QStringLiteral("tcpwm"), 1)->includes.empty());

    EXPECT_EQ(copy->profiles().profileFor(QStringLiteral("tcpwm[0].sub[2]")).first.fileName, QStringLiteral("subprofile"));
    EXPECT_NE(source->profiles().profileFor(QStringLiteral("tcpwm[0].sub[2]")).first.fileName,
              QStringLiteral("subprofile"));
}

TEST_F(DeviceVirtualDataTest, ACopyTakesOverWhatTheSourceHasComputed)
{
    // A source with groups of its own, filled before the copy is made.
    const LocalWarnings quiet;
    const std::unique_ptr<ZvDcDeviceWithVirtualData> withGroups = source->makeWithVirtualData(testGroups());
    const ZvDcPartResult<viewhobto::ZvHwIpBlocks> &blocks = withGroups->ipBlocks();
    const ZvDcPartResult<ZvIpConnectivityMap> &map = withGroups->ipConnectivityMap();
    const QString profileName = withGroups->profiles().profileFor(QStringLiteral("tcpwm[0].sub[0]")).first.fileName;
    const auto &mpcs = withGroups->mpcs();
    ASSERT_TRUE(mpcs.hasValue());

    const std::unique_ptr<ZvDcDeviceWithVirtualData> later = withGroups->makeWithVirtualData({});
    EXPECT_EQ(later->ipBlocks().value(), blocks.value());
    EXPECT_EQ(later->ipConnectivityMap().value(), map.value());
    EXPECT_EQ(later->profiles().profileFor(QStringLiteral("tcpwm[0].sub[0]")).first.fileName, profileName);
    // Not taken over: read again through the same views, to the same result.
    ASSERT_TRUE(later->mpcs().hasValue());
    EXPECT_EQ(&later->mpcs(), &later->mpcs());
    EXPECT_NE(&later->mpcs(), &mpcs);

    // A copy without groups answers as its source.
    const std::unique_ptr<ZvDcDeviceWithVirtualData> plain = source->makeWithVirtualData({});
    EXPECT_EQ(plain->ipBlocks().value(), source->ipBlocks().value());
    EXPECT_EQ(plain->ipConnectivityMap().value(), source->ipConnectivityMap().value());
    EXPECT_EQ(plain->pins().value(), source->pins().value());
    EXPECT_EQ(plain->cores().value(), source->cores().value());
    EXPECT_EQ(plain->memoryData().value().memoryIds(), source->memoryData().value().memoryIds());

    ZvVirtualDataDevices devices;
    ZvDcDeviceWithVirtualData *cached = devices.deviceFor(*source);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(devices.deviceFor(*source), cached);
    EXPECT_TRUE(cached->virtualResourceGroups().isEmpty());
}

TEST_F(DeviceVirtualDataTest, ACopyKeepsTheModelsItTookOverAlive)
{
    const LocalWarnings quiet;
    std::unique_ptr<ZvDcDeviceWithVirtualData> withGroups = source->makeWithVirtualData(testGroups());
    ASSERT_TRUE(withGroups->ipBlocks().hasValue());
    ASSERT_TRUE(withGroups->ipConnectivityMap().hasValue());
    const std::unique_ptr<ZvDcDeviceWithVirtualData> later = withGroups->makeWithVirtualData({});
    withGroups.reset();

    // Both point into models the first copy made; reading them must not
    // touch freed memory.
    const auto &blocks = later->ipBlocks();
    ASSERT_TRUE(blocks.hasValue());
    EXPECT_EQ(blocks.value()->blocks.value(QStringLiteral("vblk")).size(), 2);
    const auto &map = later->ipConnectivityMap();
    ASSERT_TRUE(map.hasValue());
    EXPECT_NE(map.value()->find(QStringLiteral("tcpwm;sub"), 1), nullptr);
}

TEST_F(DeviceVirtualDataTest, ASecondReadThatFailsIsCached)
{
    // The views read their files first; then the files go.
    ASSERT_TRUE(source->ipBlocks().hasValue());
    ASSERT_TRUE(source->ipConnectivityMap().hasValue());
    const QString ipsPath = source->hobtoView()->ipsFile().value_or(QString());
    ASSERT_TRUE(QFile::remove(ipsPath)) << ipsPath.toStdString();

    // Taken over from the source: read before the file went.
    const std::unique_ptr<ZvDcDeviceWithVirtualData> copy = source->makeWithVirtualData({{virtualBlock("vblk", 1, 1)}});
    // A device of the same family reads it for the first time: the view
    // answers from its cache, the second read fails.
    const std::unique_ptr<ZvDcDeviceWithVirtualData> fresh =
        makeDeviceWithVirtualData(*catalog->findDevice(QStringLiteral("NR10-0200")), {{virtualBlock("vblk", 1, 1)}});
    const auto &blocks = fresh->ipBlocks();
    EXPECT_FALSE(blocks.hasValue());
    EXPECT_EQ(blocks.status().code(), -1);
    EXPECT_TRUE(blocks.status().message().startsWith(ipsPath)) << blocks.status().message().toStdString();
    EXPECT_EQ(&fresh->ipBlocks(), &blocks);
    EXPECT_TRUE(copy->ipBlocks().hasValue());
}

// The notice records under the command line: a plain QCoreApplication, in a
// process of its own, since the notice levels decide once per process
// whether they have icons. No pixmap may be made here: Qt would abort.
#include "foundation/records/location.h"
#include "foundation/records/notice.h"
#include "foundation/records/noticeset.h"
#include "foundation/records/noticetype.h"
#include "protocol/configurator_server_types.h"
#include "tests/support/foundation/printers.h"

#include <QCoreApplication>
#include <QIconEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace norda::config_toolkit;
namespace rpc = norda::config_hw::rpcapi;

TEST(RecordsCommandLine, NoticeLevelsHaveNoIcons)
{
    const QString emptyTag = QStringLiteral("<img src='data:image/png;base64, '>");
    for (const ZvNoticeType *type : {&errorNoticeType(), &warningNoticeType(), &taskNoticeType(),
                                     &infoNoticeType(), &sideEffectNoticeType()}) {
        SCOPED_TRACE(type->name().toStdString());
        EXPECT_TRUE(type->icon().isNull());
        EXPECT_EQ(type->iconHtml(), emptyTag);
    }
}

// An icon that is not null without a single image behind it, as an icon
// theme can hand out.
class ImagelessIconEngine : public QIconEngine
{
public:
    void paint(QPainter *, const QRect &, QIcon::Mode, QIcon::State) override {}
    QIconEngine *clone() const override { return new ImagelessIconEngine; }
    bool isNull() override { return false; }
};

TEST(RecordsCommandLine, HandMadeLevelWithAnIconDrawsNothing)
{
    const QIcon icon(new ImagelessIconEngine);
    ASSERT_FALSE(icon.isNull());
    const ZvNoticeType type(60, "Custom", "Customs", icon);
    EXPECT_EQ(type.iconHtml(), QStringLiteral("<img src='data:image/png;base64, '>"));
}

TEST(RecordsCommandLine, ServerNoticesRenderAsTextAndHtml)
{
    rpc::Notice record;
    record.isRootCause = true;
    record.severity = rpc::NoticeSeverity::ERROR;
    record.message = "No devices.";
    rpc::Notice sideEffect = record;
    sideEffect.isRootCause = false;
    ZvNoticeSet set;
    set.setNotices({ZvNotice(record, {}), ZvNotice(sideEffect, {})});
    EXPECT_EQ(set.toText(3), "Error: No devices.\n\n");
    EXPECT_EQ(set.toHtml(3), "<p><img src='data:image/png;base64, '> Error: No devices.</p>");
    EXPECT_EQ(set.data(0, ZvNoticeSet::LevelColumn, Qt::UserRole), 10);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary HOME\n");
        return 1;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

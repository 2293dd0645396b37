// Replacing the held design on a file system that cannot trade two files in
// one step: the last look before the rename still keeps another's change.
#include "tools/tesserad/helddesignfile.h"

#include "queryapi/outsidetree.h"
#include "tools/tesserad/designxml.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace lvx::standin {
namespace {

using varentek::lvx::lvxqueryapi::OutsideTree;

TEST(HeldDesignFile, WithoutAnExchangeTheDesignIsReplacedAfterALastLook)
{
    struct Case
    {
        const char* what;
        bool changedBeforeCommit;
    };
    for (const Case& c : {Case{"unchanged", false}, Case{"changed before the rename", true}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("app.norda");
        ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
        QStringList notes;
        HeldDesignFile file(path, [&](const QString& line) { notes << line; });
        ASSERT_TRUE(file.read().ok());

        // The second step the save takes is the exchange: it fails as on a
        // file system without it.
        int steps = 0;
        OutsideTree::setStepHookForTesting([&](const QString&) { return ++steps == 2 ? EINVAL : 0; });
        const QString error = file.write(DesignModel::withDevices({"NEW"}), [&] {
            if (c.changedBeforeCommit)
                ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"EDITOR"})), QString());
        });
        OutsideTree::setStepHookForTesting({});

        const Result<DesignModel> onDisk = design_xml::readFile(path);
        ASSERT_TRUE(onDisk.ok()) << onDisk.error().toStdString();
        EXPECT_EQ(onDisk.value().partNumbers(), QStringList{c.changedBeforeCommit ? "EDITOR" : "NEW"});
        EXPECT_EQ(error.isEmpty(), !c.changedBeforeCommit) << error.toStdString();
        EXPECT_TRUE(notes.join('\n').contains("cannot trade two files in one step")) << notes.join('\n').toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"app.norda"});
    }
}

} // namespace
} // namespace lvx::standin

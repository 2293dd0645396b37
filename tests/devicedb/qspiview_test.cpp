/*
 * Builds part folders in a temporary tree and checks two things about the QSPI views made from
 * them. The first test goes through the factory, which picks a view folder by its version or
 * returns null. The second constructs a family view, a part view with that family as parent, and a
 * memory on top, then follows the lookup of view.xml from the part's view to the parent. The views
 * are linked by plain pointers, so the tests create the parent first and keep it alive longest.
 */
#include "devicedb/views/dcmemory.h"
#include "devicedb/views/qspiview.h"
#include "support/foundation/temptree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewqspi;

TEST(QspiView, FolderVersionsDecideWhetherThePartHasAView)
{
    struct Case
    {
        const char *name;
        QStringList files;
        // Relative to the part folder; empty: no view.
        QString viewFolder;
    };
    // A folder counts only if it holds view.xml, and a versioned folder wins over the plain one:
    // with "qspi" and "qspi_1.2" both present, "qspi_1.2" is taken. Version 2.0 is not accepted,
    // so a part with nothing else has no view.
    const Case cases[] = {
        {"plain folder", {"qspi/view.xml"}, "qspi"},
        {"version 1.0", {"qspi_1.0/view.xml"}, "qspi_1.0"},
        {"version 1.2 above plain", {"qspi/view.xml", "qspi_1.2/view.xml"}, "qspi_1.2"},
        {"version 2.0 only", {"qspi_2.0/view.xml"}, {}},
        {"no view.xml", {"qspi/memory.xml"}, {}},
        {"none", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree per row keeps folders of earlier rows from being found.
        lvx_test::TempTree tree;
        // Created even when the row lists no files, so the "none" row tests an empty part folder
        // and not an absent one.
        tree.makeDir(QStringLiteral("part"));
        for (const QString &file : c.files)
            tree.writeFile(QStringLiteral("part/") + file, "<ZvDevice/>");
        const std::unique_ptr<ZvQspiView> view = makeQspiView(tree.path(QStringLiteral("part")), nullptr);
        if (c.viewFolder.isEmpty()) {
            EXPECT_EQ(view, nullptr);
            continue;
        }
        // Stops before the pointer is used; rows without a view have already moved on to the next
        // one.
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->viewFolder(), QDir(tree.path(QStringLiteral("part/") + c.viewFolder)).absolutePath());
        EXPECT_EQ(view->parentView(), nullptr);
    }
}

TEST(QspiView, MemoryPartsAreAlwaysOfferedAndFindTheirViewXmlOnce)
{
    struct Case
    {
        const char *name;
        // view.xml of the part's own view and of its family view; a folder
        // standing where the file would be is not a view.xml.
        bool ownFile;
        bool familyFile;
        const char *expected;
    };
    const Case cases[] = {
        {"own view.xml", true, true, "part/qspi/view.xml"},
        {"own entry is a folder", false, true, "family/qspi/view.xml"},
        {"neither", false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        // Either way an entry named view.xml exists, so a lookup that tests only for existence
        // would wrongly accept the folder.
        auto layOut = [&](const QString &folder, bool file) {
            if (file)
                tree.writeFile(folder + QStringLiteral("/view.xml"), "<ZvDevice/>");
            else
                tree.makeDir(folder + QStringLiteral("/view.xml"));
        };
        layOut(QStringLiteral("family/qspi"), c.familyFile);
        layOut(QStringLiteral("part/qspi"), c.ownFile);
        ZvQspiView family(tree.path(QStringLiteral("family/qspi")), nullptr);
        // Both views must outlive the memory, which hands back the very pointer it was given.
        // Declaring them in this order destroys the memory first and the family last.
        ZvQspiView own(tree.path(QStringLiteral("part/qspi")), &family);
        ZvDcMemory memory(QStringLiteral("S25FL"), QDir(tree.path(QStringLiteral("part"))), &own);

        EXPECT_TRUE(memory.isVisible());
        EXPECT_FALSE(memory.isObsolete());
        EXPECT_TRUE(memory.nextBestAlternativePart().isEmpty());
        EXPECT_EQ(memory.qspiView(), &own);

        // An empty expected text stands for no path at all; without this check the tree's own root
        // would be built as the expectation.
        const QString expected = *c.expected ? tree.path(QString::fromLatin1(c.expected)) : QString();
        EXPECT_EQ(memory.viewXmlPath(), expected);
        // Kept: the file going away is not noticed.
        if (!expected.isEmpty()) {
            // Removed between two calls on the same object: the second must return the stored path
            // and not search again, which in the first row would lead to the family's file.
            ASSERT_TRUE(QFile::remove(expected));
        }
        EXPECT_EQ(memory.viewXmlPath(), expected);
    }
}

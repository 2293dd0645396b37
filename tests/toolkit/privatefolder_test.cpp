#include "toolkit/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace varentek::lvx::shared_toolkit;

namespace {

class PrivateFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("own"));
        QFile file(path("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(path("own"), path("link")));
    }

    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PrivateFolderTest, ChecksWhatItFindsAndCreatesWhatIsMissing)
{
    struct Case
    {
        const char *name;
        PrivateFolderProblem problem;
        int systemError;
        QString message; // %1: the path
    } cases[] = {
        {"fresh", PrivateFolderProblem::None, 0, {}},
        {"own", PrivateFolderProblem::None, 0, {}},
        {"link", PrivateFolderProblem::SymbolicLink, 0, "Folder %1 is a symbolic link."},
        {"file", PrivateFolderProblem::NotAFolder, 0, "%1 is not a folder."},
        {"missing/child", PrivateFolderProblem::CannotCreate, ENOENT, "Cannot create folder %1: "},
        {"file/child", PrivateFolderProblem::CannotInspect, ENOTDIR, "Cannot inspect folder %1: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(c.name);
        const PrivateFolderCheck check = preparePrivateFolder(QFile::encodeName(folder).toStdString());
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.systemError, c.systemError);
        EXPECT_EQ(check.isUsable(), c.problem == PrivateFolderProblem::None);
        const QString message = ensurePrivateFolder(folder);
        EXPECT_TRUE(c.message.isEmpty() ? message.isEmpty() : message.startsWith(c.message.arg(folder)))
            << message.toStdString();
    }

    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(path("fresh")).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PrivateFolderTest, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    ASSERT_EQ(::chown(QFile::encodeName(path("own")).constData(), 4242, 4242), 0);
    EXPECT_EQ(preparePrivateFolder(QFile::encodeName(path("own")).toStdString()).problem,
              PrivateFolderProblem::OtherOwner);
    EXPECT_EQ(ensurePrivateFolder(path("own")), QStringLiteral("Folder %1 belongs to another user.").arg(path("own")));
}

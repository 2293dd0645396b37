// What tells a design file apart from the one the server read: each part of
// the stamp catches a change that the others let through.
#include "tools/tesserad/designfilestamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace lvx::standin {
namespace {

class DesignFileStampTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Writes `bytes` in place (the same inode when the file exists) and sets
    // the modification time to one fixed moment, as a coarse clock would.
    void write(const char* name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush()); // a later flush would set the time again
        ASSERT_TRUE(file.setFileTime(kMoment, QFileDevice::FileModificationTime));
    }

    DesignFileStamp stampOf(const char* name) const
    {
        const DesignFileReading reading = DesignFileStamp::takeNow(path(name));
        EXPECT_EQ(reading.outcome, DesignFileReading::Outcome::Read) << reading.cause.toStdString();
        return reading.stamp;
    }

    const QDateTime kMoment = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    QTemporaryDir m_dir;
};

TEST_F(DesignFileStampTest, EachPartTellsAChangeApart)
{
    struct Case
    {
        const char* name;
        std::function<void()> change; // of "design", a link to "a"
        bool same;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"same size and time, other bytes", [this] { write("a", "<design B/>"); }, false},
        {"same bytes and time, another file",
         [this] {
             write("copy", "<design A/>");
             ASSERT_TRUE(QFile::remove(path("a")));
             ASSERT_TRUE(QFile::rename(path("copy"), path("a")));
         },
         false},
        {"same bytes and time, link re-pointed",
         [this] {
             write("b", "<design A/>");
             ASSERT_TRUE(QFile::remove(path("design")));
             ASSERT_TRUE(QFile::link("b", path("design")));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"design", "a", "b", "copy"})
            QFile::remove(path(name));
        write("a", "<design A/>");
        ASSERT_TRUE(QFile::link("a", path("design")));
        const DesignFileStamp before = stampOf("design");
        c.change();
        EXPECT_EQ(stampOf("design") == before, c.same);
    }
}

TEST_F(DesignFileStampTest, ReadingSaysWhatBecameOfTheFile)
{
    write("design", "<design A/>");
    const DesignFileReading read = DesignFileStamp::takeNow(path("design"));
    ASSERT_EQ(read.outcome, DesignFileReading::Outcome::Read);
    EXPECT_EQ(read.bytes, "<design A/>");
    // A stamp of bytes that the file does not hold matches no reading of it:
    // a file that changed between a read and the look at its status.
    EXPECT_NE(DesignFileStamp::of(path("design"), "<design B/>"), read.stamp);
    EXPECT_EQ(DesignFileStamp::of(path("design"), "<design A/>"), read.stamp);

    ASSERT_TRUE(QFile::link("gone", path("dangling")));
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    struct Case
    {
        const char* name;
        DesignFileReading::Outcome outcome;
    };
    const Case cases[] = {
        {"missing", DesignFileReading::Outcome::Missing},
        {"dangling", DesignFileReading::Outcome::Missing},
        {"folder", DesignFileReading::Outcome::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DesignFileReading reading = DesignFileStamp::takeNow(path(c.name));
        EXPECT_EQ(reading.outcome, c.outcome);
        EXPECT_FALSE(reading.cause.isEmpty());
    }
}

} // namespace
} // namespace lvx::standin

#pragma once

#include "tests/support/foundation/temptree.h"
#include "tests/support/toolkit/messagerecorder.h"

#include <QString>
#include <QStringList>

namespace lvx_test {

// Writes "version.xml" holding the version into the folder (relative to the
// tree), creating the folder; returns the folder's absolute path.
QString writeVersionXml(const TempTree &tree, const QString &folder, const QString &version);

// A device-support library at the folder, described by "props.json" with
// "core"/"name" and by "version.xml"; returns the path of "props.json".
QString writePropsLibrary(const TempTree &tree, const QString &root, const QString &name, const QString &version);

// Records the debug lines of the "development" category, which are silent
// unless enabled, while it lives.
class DevelopmentLogRecorder
{
public:
    DevelopmentLogRecorder();
    ~DevelopmentLogRecorder();
    DevelopmentLogRecorder(const DevelopmentLogRecorder &) = delete;
    DevelopmentLogRecorder &operator=(const DevelopmentLogRecorder &) = delete;

    QStringList lines() const;
    void clear() { m_recorder.clear(); }

private:
    lvxtest::MessageRecorder m_recorder;
};

} // namespace lvx_test

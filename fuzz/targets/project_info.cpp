// A project's "project_info.json" read as a project reads it when it is
// made. Whatever the file holds, a fresh id replaces it whole: braced, and
// read back by the next project made for the folder.

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/projectinfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QString projectPath;
QString infoPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    projectPath = lvxfuzz::scratchFolder().filePath(QStringLiteral("proj"));
    if (!QDir().mkpath(projectPath))
        std::abort();
    infoPath = projectPath + QStringLiteral("/project_info.json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(infoPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(lvxfuzz::bytes(data, size));
    }
    ProjectInfo project(nullptr, QDir(projectPath), 1, false);
    // The shared id belongs to projects without the file.
    LVX_FUZZ_CHECK(project.projectId() != ProjectInfo::sharedProjectId()
                   || lvxfuzz::bytes(data, size).contains(ProjectInfo::sharedProjectId().toUtf8()));

    LVX_FUZZ_CHECK(project.createProjectId());
    static const QRegularExpression braced(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    LVX_FUZZ_CHECK(braced.match(project.projectId()).hasMatch());
    const ProjectInfo reread(nullptr, QDir(projectPath), 1, false);
    LVX_FUZZ_CHECK(reread.projectId() == project.projectId());
    return 0;
}

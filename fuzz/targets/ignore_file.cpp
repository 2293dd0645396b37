// A ".zvignore" file read as the project scan reads it, in a project that
// requests one asset (for "$(SEARCH_lib)" lines). What the file adds exists;
// every report is one of the file's two ERROR forms, at most one per line;
// reading the same file again adds the same entries.

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/ignorerules.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/app/uniquefilelist.h"
#include "queryapi/queryapierror.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// Built once before the first input and shared by all later ones; only the ignore file changes
// between runs.
std::shared_ptr<ProjectInfo> project;
QString ignorePath;

// Makes the parent folder first, so callers can name nested paths in any order. The file closes on
// return, so its content is on disk before a reader opens it. A failed open aborts, since the run
// would otherwise test stale content.
void writeScratchFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(content);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QDir root(lvxfuzz::scratchFolder().path());
    const QString projectPath = root.filePath(QStringLiteral("proj"));
    writeScratchFile(projectPath + QStringLiteral("/deps/lib.lvx"), "https://h/lib#release-v1.0.0#$$LOCAL$$/lib\n");
    // Gives "$(SEARCH_lib)" lines a real file below the asset's folder to find.
    writeScratchFile(projectPath + QStringLiteral("/libs/lib/sub/file.c"), "");
    writeScratchFile(projectPath + QStringLiteral("/src/main.c"), "");
    // Lies beside the project, so that "../../outside.c", taken from "src", names an existing file
    // outside it.
    writeScratchFile(root.filePath(QStringLiteral("outside.c")), "");

    project = std::make_shared<ProjectInfo>(nullptr, QDir(projectPath), 1, false);
    project->setLibsDir(QDir(projectPath + QStringLiteral("/libs")));
    project->setDepsDir(QDir(projectPath + QStringLiteral("/deps")));
    QueryAPIErrorList errors;
    // The request file must be on disk by now. Without exactly one request the setup aborts, as
    // the search lines would have no asset to refer to.
    if (!project->createDepsDir(errors, {}, {}) || project->requests().size() != 1)
        std::abort();
    ignorePath = projectPath + QStringLiteral("/src/.zvignore");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = lvxfuzz::bytes(data, size);
    writeScratchFile(ignorePath, content);

    UniqueFileList ignored;
    QueryAPIErrorList errors;
    readIgnoreFile(*project, ignorePath, ignored, errors);

    for (const QFileInfo &entry : ignored)
        LVX_FUZZ_CHECK(entry.exists() && entry.isAbsolute());
    // Ends at the quote that opens the offending line, the part both ERROR forms share.
    const QString invalidLine = QStringLiteral("the zvignore file '%1' contains a line '").arg(ignorePath);
    for (const QueryAPIError &error : errors) {
        LVX_FUZZ_CHECK(error.isError());
        LVX_FUZZ_CHECK(QString::fromUtf8(error.what()).startsWith(invalidLine));
    }
    // An upper bound: "a\r\nb" is two lines but allows three reports, and the 1 covers a last line
    // without a line end.
    LVX_FUZZ_CHECK(errors.size() <= content.count('\n') + content.count('\r') + 1);

    UniqueFileList again;
    QueryAPIErrorList againErrors;
    readIgnoreFile(*project, ignorePath, again, againErrors);
    LVX_FUZZ_CHECK(again.entries() == ignored.entries());
    // Only the number of reports is compared, not their texts.
    LVX_FUZZ_CHECK(againErrors.size() == errors.size());
    return 0;
}

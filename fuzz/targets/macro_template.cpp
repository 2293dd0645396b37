// A template of a tool's description expanded as the tools expand them,
// once as text and once as a command line: for a tool outside any project,
// and through every handler over a small application whose first project
// has a board, device-support data and files to search. A pass that fails
// says why on a line of its own and leaves an argument list as it was; one
// that succeeds gives no empty argument; text without a "$" comes out as it
// went in. APPINFO is expanded only without a project, since each expansion
// for a project leaves a file behind for the tool.

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/macros/macroevaluator.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tool.h"
#include "support/queryapi/macroproject.h"
#include "support/queryapi/plainenvironment.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;
using Status = MacroEvaluator::EvalStatus;

namespace {

lvxtest::PlainEnvironment *environment = nullptr;
lvxtest::MacroProject *application = nullptr;

void removeEnvironments()
{
    delete application;
    delete environment;
}

void checkFailure(Status status, const QString &errors)
{
    if (status != Status::SUCCESS)
        LVX_FUZZ_CHECK(errors.endsWith(QLatin1Char('\n')));
}

void checkExpansions(MacroEvaluator &evaluator, const std::shared_ptr<const Tool> &tool, const QString &text)
{
    QString output;
    QString errors;
    const Status status = evaluator.expand(tool, text, output, errors);
    checkFailure(status, errors);
    if (!text.contains(QLatin1Char('$')))
        LVX_FUZZ_CHECK(status == Status::SUCCESS && output == text);

    const QStringList before = {QStringLiteral("first")};
    QStringList arguments = before;
    errors.clear();
    const Status argumentsStatus = evaluator.expandArguments(tool, text, arguments, errors);
    checkFailure(argumentsStatus, errors);
    if (argumentsStatus != Status::SUCCESS)
        LVX_FUZZ_CHECK(arguments == before);
    for (const QString &argument : std::as_const(arguments))
        LVX_FUZZ_CHECK(!argument.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    environment = new lvxtest::PlainEnvironment;
    application = new lvxtest::MacroProject;
    std::atexit(removeEnvironments);
    if (!environment->get() || !application->environment())
        std::abort();
    lvxtest::writeTextFile(application->fixture().path(QStringLiteral("proj/libs/dsl/devicesupport.xml")), {});
    application->fixture().writeFile(QStringLiteral("proj/deps/dsl.lvx"),
                                     lvxtest::ProjectFixture::localRequest(QStringLiteral("dsl")));
    lvxtest::writeTextFile(application->toolsDir() + QStringLiteral("/gen/gen.sh"), {});
    if (!application->loadTools())
        std::abort();
    QueryAPIErrorList errors;
    application->first()->rescan(errors);
    application->markApplicationLoaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(lvxfuzz::bytes(data, size));
    static const auto outsideTool = std::make_shared<const Tool>(
        ToolOrigin{}, QStringLiteral("t"), QStringLiteral("T"), Version(), QDir(QStringLiteral("/tools/t")));
    MacroEvaluator evaluator(environment->get(), nullptr);
    evaluator.setExtraMacros({{QStringLiteral("CONFIG_FILE"), QStringLiteral("/My Designs/a.lvx")},
                              {QStringLiteral("OUTPUT_FILE"), QStringLiteral("/tmp/out")},
                              {QStringLiteral("HOLDS"), QStringLiteral("has $$DEVICE$$")}});
    checkExpansions(evaluator, outsideTool, text);

    if (text.contains(QStringLiteral("APPINFO")))
        return 0;
    static const auto projectTool =
        std::make_shared<const Tool>(ToolOrigin{}, QStringLiteral("gen"), QStringLiteral("Gen"), Version(),
                                     QDir(application->toolsDir() + QStringLiteral("/gen")));
    MacroEvaluator projectEvaluator(application->environment(), application->first().get());
    checkExpansions(projectEvaluator, projectTool, text);
    return 0;
}

// A template of a tool's description expanded as the tools expand them,
// once as text and once as a command line, for a tool outside any project.
// A pass that fails says why on a line of its own and leaves an argument
// list as it was; one that succeeds gives no empty argument; text without a
// "$" comes out as it went in.

#include "fuzz/fuzzcheck.h"
#include "queryapi/macros/macroevaluator.h"
#include "queryapi/tools/tool.h"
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

void removeEnvironment()
{
    delete environment;
}

void checkFailure(Status status, const QString &errors)
{
    if (status != Status::SUCCESS)
        LVX_FUZZ_CHECK(errors.endsWith(QLatin1Char('\n')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    environment = new lvxtest::PlainEnvironment;
    if (!environment->get())
        std::abort();
    std::atexit(removeEnvironment);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(lvxfuzz::bytes(data, size));
    static const auto tool = std::make_shared<const Tool>(ToolOrigin{}, QStringLiteral("t"), QStringLiteral("T"),
                                                          Version(), QDir(QStringLiteral("/tools/t")));
    MacroEvaluator evaluator(environment->get(), nullptr);
    evaluator.setExtraMacros({{QStringLiteral("CONFIG_FILE"), QStringLiteral("/My Designs/a.lvx")},
                              {QStringLiteral("OUTPUT_FILE"), QStringLiteral("/tmp/out")},
                              {QStringLiteral("HOLDS"), QStringLiteral("has $$DEVICE$$")}});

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
    return 0;
}

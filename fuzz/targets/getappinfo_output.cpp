// The lines that `make get_app_info` prints, read as the application data
// loader reads them: each variable a name of letters, digits and "_" with a
// trimmed value; the data set made from them keeps only names of its
// vocabulary, and what it keeps survives the cache file unchanged.

#include "fuzz/fuzzcheck.h"
#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/getappinfooutput.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

using namespace varentek::lvx::lvxqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // As the runner hands over its output: UTF-8, split at line feeds.
    const QStringList lines = QString::fromUtf8(lvxfuzz::bytes(data, size)).split(QLatin1Char('\n'));
    const QMap<QString, QString> variables = parseGetAppInfoOutput(lines);

    static const QRegularExpression name(QStringLiteral("\\A[A-Za-z0-9_]+\\z"));
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        LVX_FUZZ_CHECK(name.match(it.key()).hasMatch());
        LVX_FUZZ_CHECK(it.value() == it.value().trimmed());
        LVX_FUZZ_CHECK(!it.value().contains(QLatin1Char('\n')));
    }

    AppProjectDataSet set = AppProjectDataSet::fromMakeOutput(variables);
    set.applyDefaults();
    const QMap<QString, QString> &kept = set.variables();
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        AppProjectDataSet single;
        single.setVariable(it.key(), it.value());
        LVX_FUZZ_CHECK(single.variables().size() == 1 && single.contains(it.key()));
    }
    (void)set.isTypeValid();
    (void)set.componentsEnabled();
    (void)set.missingProjectVariables();

    const QString path = QStringLiteral("/fuzz/app/.lvxqueryapi");
    AppProjectDataSet again;
    LVX_FUZZ_CHECK(again.readCacheText(path, set.cacheText(path)));
    LVX_FUZZ_CHECK(again.variables() == kept);
    return 0;
}

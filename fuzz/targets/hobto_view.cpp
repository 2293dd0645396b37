// A hobto view.xml read by its view on the first request, validated against
// the view schemas or not (bit 0 of the first byte; the rest is the file).
// Only a file without a start element throws, and only the first request;
// the view then stays read with every member absent. A file that fails
// validation gives nothing. Every file it names is an absolute path, so
// that no part file depends on the working folder. Its Core records make
// the device's cores as the catalog makes them: never more than a device
// may have, however many records ask.

#include "devicedb/catalog/dccore.h"
#include "devicedb/views/hobtoview.h"
#include "fuzz/fuzzcheck.h"
#include "toolkit/toolkitstatus.h"
#include "toolkit/xmlparseexception.h"
#include "toolkit/xmlschemaset.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace norda::config_toolkit::devicedb::viewhobto;
namespace devicedb = norda::config_toolkit::devicedb;
namespace xml = varentek::lvx::shared_toolkit::xml_utils;

namespace {

QString viewFolder;

bool isAbsent(ZvHobtoView &view)
{
    return !view.clocksFile() && !view.dsisFile() && !view.interruptsFile() && !view.ipsFile()
        && !view.memoriesFile() && !view.mpcFile() && !view.pinsFile() && !view.triggersFile()
        && !view.amuxBusFile() && !view.featuresFile() && !view.moduleFiles() && !view.cores()
        && !view.customDataFiles();
}

void checkAbsolute(const std::optional<QString> &path)
{
    if (path)
        LVX_FUZZ_CHECK(QDir::isAbsolutePath(*path));
}

// Whether the schema set refuses the file: no root throws, as for the view.
bool failsValidation(const QByteArray &document)
{
    QBuffer device;
    device.setData(document);
    device.open(QIODevice::ReadOnly);
    try {
        return hobtoViewSchemaSet().validate(device, QStringLiteral("view.xml")).isError();
    } catch (const xml::XmlParseException &) {
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    viewFolder = scratch.filePath(QStringLiteral("hobto"));
    if (!QDir().mkpath(viewFolder))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool validate = (data[0] & 1) != 0;
    const QByteArray document = lvxfuzz::bytes(data + 1, size - 1);
    {
        QFile file(viewFolder + QStringLiteral("/view.xml"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(document);
    }
    ZvHobtoView view(viewFolder, nullptr, validate);
    bool threw = false;
    try {
        view.cores();
    } catch (const xml::XmlParseException &) {
        threw = true;
    }
    // Read once: nothing throws any more.
    if (threw || (validate && failsValidation(document)))
        LVX_FUZZ_CHECK(isAbsent(view));

    for (const std::optional<QString> *path :
         {&view.clocksFile(), &view.dsisFile(), &view.interruptsFile(), &view.ipsFile(), &view.memoriesFile(),
          &view.mpcFile(), &view.pinsFile(), &view.triggersFile(), &view.amuxBusFile(), &view.featuresFile()}) {
        checkAbsolute(*path);
        if (*path)
            LVX_FUZZ_CHECK(path->value().endsWith(QLatin1String(".zvdata")));
    }
    if (view.cores()) {
        const QList<devicedb::ZvDcCore> cores = devicedb::makeDeviceCores(*view.cores(), QString(), QString());
        LVX_FUZZ_CHECK(cores.size() <= devicedb::maxDeviceCores);
    }
    if (view.moduleFiles()) {
        for (const QString &path : *view.moduleFiles())
            checkAbsolute(path);
    }
    if (view.customDataFiles()) {
        for (const QString &path : *view.customDataFiles())
            checkAbsolute(path);
    }
    return 0;
}

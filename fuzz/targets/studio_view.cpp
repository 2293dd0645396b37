// A studio view.xml with its profiles, read the way its view reads it. Only
// a file without a start element throws, before anything is read. An error
// in a profile's diagrams stops the reading, so every profile but the last
// has a default diagram when it has diagrams. A resource goes to the first
// profile whose pattern matches it (the shared "Other" one when none does),
// the same on every lookup, and a profile put before that one for the name
// wins there. The natural order of pad function types orders their names
// consistently (names with digits of other scripts aside).

#include "devicedb/views/studioviewfile.h"
#include "fuzz/fuzzcheck.h"
#include "toolkit/xmlparseexception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

using namespace norda::config_toolkit::devicedb::viewstudio;
namespace xml = varentek::lvx::shared_toolkit::xml_utils;

namespace {

QString baseFolder;
QString viewFolder;

// The first entry whose pattern matches, or null.
const ZvStudioProfiles::Entry *firstMatch(const ZvStudioProfiles &profiles, const QString &name)
{
    for (const ZvStudioProfiles::Entry &entry : profiles.entries()) {
        if (entry.second.isValid() && entry.second.match(name).hasMatch())
            return &entry;
    }
    return nullptr;
}

void checkProfileFor(const ZvStudioProfiles &profiles, const QString &name)
{
    const ZvStudioProfiles::Entry *expected = firstMatch(profiles, name);
    const ZvStudioProfiles::Entry &found = profiles.profileFor(name);
    LVX_FUZZ_CHECK(&found == (expected ? expected : &otherStudioProfile()));
    LVX_FUZZ_CHECK(&profiles.profileFor(name) == &found);
}

void checkProfiles(const ZvStudioProfiles &profiles)
{
    const QList<ZvStudioProfiles::Entry> &entries = profiles.entries();
    for (qsizetype index = 0; index + 1 < entries.size(); ++index) {
        const ZvStudioProfile &profile = entries.at(index).first;
        LVX_FUZZ_CHECK(profile.diagrams.isEmpty() || profile.defaultDiagramType());
    }
    // Names the file itself offers, and a few no pattern is likely to hold.
    QStringList names{QString(), QStringLiteral("pin0"), QStringLiteral("other")};
    for (const ZvStudioProfiles::Entry &entry : entries)
        names << entry.first.displayName << entry.first.fileName << entry.first.description;
    for (const QString &name : names)
        checkProfileFor(profiles, name);

    for (const QString &name : names) {
        ZvStudioProfiles changed = profiles;
        ZvStudioProfile inserted;
        inserted.displayName = QStringLiteral("inserted for ") + name;
        changed.insertBefore(inserted, anchoredPattern(QRegularExpression::escape(name)), name);
        LVX_FUZZ_CHECK(changed.entries().size() == entries.size() + 1);
        LVX_FUZZ_CHECK(changed.profileFor(name).first == inserted);
    }
}

bool hasOtherDigits(const QString &name)
{
    for (const QChar c : name) {
        if (c.isDigit() && c.unicode() > 0x7f)
            return true;
    }
    return false;
}

void checkPadFunctionTypes(const ZvPadFunctionTypes &types)
{
    // A digit of another script equals its ASCII digit as a number but not
    // as text next to a letter ("3" equals "\u0663", yet "3" < "a" < "\u0663"), so names
    // holding one have no consistent natural order; they are left out.
    for (const auto &[name, type] : types) {
        if (hasOtherDigits(name))
            return;
    }
    const ZvNaturalLess less;
    for (auto a = types.cbegin(); a != types.cend(); ++a) {
        LVX_FUZZ_CHECK(types.find(a->first) == a);
        for (auto b = std::next(a); b != types.cend(); ++b)
            LVX_FUZZ_CHECK(less(a->first, b->first) && !less(b->first, a->first));
    }
}

bool isAbsent(const ZvStudioViewData &data)
{
    return !data.parametersSection && !data.profiles && !data.padFunctionTypes && !data.padTypes && !data.categories
        && !data.customDataFiles && !data.schematicFiles && !data.deviceComponents;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QTemporaryDir &scratch = lvxfuzz::scratchFolder();
    baseFolder = scratch.filePath(QStringLiteral("part"));
    viewFolder = baseFolder + QStringLiteral("/studio");
    if (!QDir().mkpath(viewFolder))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(viewFolder + QStringLiteral("/view.xml"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    ZvStudioViewData view;
    try {
        readStudioViewFile(viewFolder, baseFolder, view);
    } catch (const xml::XmlParseException &) {
        LVX_FUZZ_CHECK(isAbsent(view));
        return 0;
    }
    if (view.profiles)
        checkProfiles(*view.profiles);
    if (view.padFunctionTypes)
        checkPadFunctionTypes(*view.padFunctionTypes);
    if (view.customDataFiles) {
        for (const QString &path : *view.customDataFiles)
            LVX_FUZZ_CHECK(QDir::isAbsolutePath(path));
    }
    return 0;
}

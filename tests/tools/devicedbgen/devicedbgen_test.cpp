/*
 * Tests a generator of device libraries from three sides: the bytes it writes, the readers and the
 * catalog that load them again, and the built program run as a child process. Options become a
 * plan, writeLibrary turns the plan into files below a temporary folder, and the GeneratedLibrary
 * it returns lists the paths and names that the checks then look up. Several tests share
 * formCases() and pick its first and last entries by position, so the order of that list matters.
 * The tests of failed writes compare the folder before and after, since a failed run has to leave
 * it as it was.
 */
#include "tools/devicedbgen/generatorcommand.h"
#include "tools/devicedbgen/libraryplan.h"
#include "tools/devicedbgen/librarywriter.h"

#include "devicedb/catalog/dccatalog.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcmodule.h"
#include "devicedb/catalog/pinpackage.h"
#include "devicedb/readers/amuxbusreader.h"
#include "devicedb/readers/clocklayoutreader.h"
#include "devicedb/readers/connectionsreader.h"
#include "devicedb/readers/devicedbschemas.h"
#include "devicedb/readers/dsilayoutreader.h"
#include "devicedb/readers/featuresreader.h"
#include "devicedb/readers/interruptsreader.h"
#include "devicedb/readers/ipblocksreader.h"
#include "devicedb/readers/ipconnectivityreader.h"
#include "devicedb/readers/memoryprotectionreader.h"
#include "devicedb/readers/modulepackagereader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/readers/triggerlayoutreader.h"
#include "devicedb/readers/woundingsreader.h"
#include "devicedb/views/dcmemory.h"
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/memories.h"
#include "devicedb/views/studioview.h"
#include "foundation/libraryinfo.h"
#include "support/foundation/printers.h"
#include "support/foundation/temptree.h"
#include "support/timing/testtime.h"
#include "toolkit/datafilereader.h"

#include <QCommandLineParser>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <sys/resource.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using namespace norda::devicedbgen;

namespace {

// Relative path -> bytes of every file below the folder.
std::map<QString, QByteArray> folderContents(const QString &folder)
{
    // Keys are relative, so libraries in two different temporary folders compare equal when their
    // files do. An empty folder leaves no entry; tests that care about one look for it separately.
    std::map<QString, QByteArray> contents;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        contents[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return contents;
}

// The schema file names (no extension) of every schema the bundle holds, by
// target namespace.
std::map<QString, QString> schemaNamesByNamespace()
{
    // Comes before the listing, which can find only the resources registered by then.
    registerDeviceDbSchemas();
    std::map<QString, QString> names;
    QDirIterator schemas(QStringLiteral(":/dtd"), {QStringLiteral("*.xsd")}, QDir::Files);
    while (schemas.hasNext()) {
        QFile file(schemas.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray text = file.readAll();
        // 17 is the length of targetNamespace=" with its quote, so start is the first character of
        // the value and the next quote ends it. The search counts on each schema having the
        // attribute.
        const qsizetype start = text.indexOf("targetNamespace=\"") + 17;
        names[QString::fromUtf8(text.mid(start, text.indexOf('"', start) - start))] =
            QFileInfo(file.fileName()).completeBaseName();
    }
    return names;
}

// The schema names of the files' root namespaces, packed files unpacked.
std::set<QString> schemasWritten(const QStringList &schemaFiles)
{
    const std::map<QString, QString> names = schemaNamesByNamespace();
    std::set<QString> written;
    for (const QString &path : schemaFiles) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Gives the unpacked text for a packed file and so lets the search below work on both
        // kinds.
        const QByteArray text = varentek::lvx::shared_toolkit::readDataFile(file).value();
        // 7 is the length of xmlns=" with its quote. A prefixed declaration such as xmlns:p=" does
        // not match, so this finds the first default namespace in the text, which is the root's
        // when the root declares one.
        const qsizetype start = text.indexOf("xmlns=\"") + 7;
        const QString space = QString::fromUtf8(text.mid(start, text.indexOf('"', start) - start));
        const auto found = names.find(space);
        EXPECT_NE(found, names.end()) << path.toStdString() << ": " << space.toStdString();
        // The expectation above does not stop the function, so this guard keeps end() from being
        // dereferenced while the remaining files are still looked at.
        if (found != names.end())
            written.insert(found->second);
    }
    return written;
}

// Writes the plan into the root of the tree. A failed write marks the test as failed and gives an
// empty library, so loops over its lists then run zero times.
GeneratedLibrary generated(const LibrarySpec &spec, const lvx_test::TempTree &tree)
{
    const ZvResultOrError<GeneratedLibrary> library = writeLibrary(spec, tree.path());
    EXPECT_TRUE(library.hasValue()) << library.status().message().toStdString();
    return library.hasValue() ? library.value() : GeneratedLibrary();
}

// What a run of the built program gave; exitCode is -1 when it crashed.
struct GeneratorRun
{
    // Stays -1 after a timeout too, so a check for exit code 1 fails for a crash and for a hang
    // alike.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the devicedbgen program. Under a file size limit the write that takes
// a file past it fails with EFBIG (SIGXFSZ ignored) as a full disk's would;
// the limit holds for the child only. Standard output goes to
// `standardOutputFile` when one is given.
GeneratorRun runGenerator(const QStringList &arguments, std::optional<rlim_t> fileSizeLimit,
                          const QString &standardOutputFile = {})
{
    QProcess process;
    if (fileSizeLimit) {
        const rlim_t bytes = *fileSizeLimit;
        // The modifier runs in the child between fork and exec, where only async-signal-safe calls
        // are allowed, hence the bare system calls and a plain integer captured by value. Both the
        // ignored signal and the limit survive exec. The limit concerns files and not pipes, so
        // the child can still report its error even when the limit is 0.
        process.setChildProcessModifier([bytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            // The current limits are read first so that only the soft one changes; setting the
            // zeroed struct as it is would bring the hard limit down to 0 as well.
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    // With a file given, nothing arrives on the pipe and the run's out stays empty.
    if (!standardOutputFile.isEmpty())
        process.setStandardOutputFile(standardOutputFile);
    process.start(QStringLiteral(LVX_DEVICEDBGEN), arguments);
    // The child sees the end of its input at once and cannot wait for any.
    process.closeWriteChannel();
    GeneratorRun run;
    if (!process.waitForFinished(lvxtest::scaledMs(60000))) {
        // The second wait lets the killed child be collected before the QProcess goes out of
        // scope. The early return leaves exitCode at -1.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "devicedbgen did not finish";
        return run;
    }
    // After a crash exitCode() has no meaning, so it is read only for a normal exit.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The relative path of the first file, in the order the library writes them,
// that is larger than `bytes`: the one a size limit of `bytes` stops at.
QString firstFileLargerThan(const LibrarySpec &spec, qint64 bytes)
{
    // Writes the same plan once without a limit to learn the sizes. This works because a plan
    // gives the same bytes each time, and because the library lists its files in the order of
    // writing. A file of exactly `bytes` bytes still fits, hence the strict comparison. An empty
    // result means that the limit would stop nothing.
    lvx_test::TempTree reference;
    for (const QString &path : generated(spec, reference).files) {
        if (QFileInfo(path).size() > bytes)
            return reference.root().relativeFilePath(path);
    }
    return {};
}

// The name becomes part of a test name, where gtest takes only letters, digits and underscores.
struct FormCase
{
    const char *name;
    GeneratorOptions options;
};

// Builds each form as a copy of an earlier one with a few fields changed, so 12 parts in 3
// families hold for all of them and a change to info reaches the rest. The first entry serves
// other tests as the plain form and the last as the older forms, so a new entry belongs in
// between.
std::vector<FormCase> formCases()
{
    GeneratorOptions info;
    info.parts = 12;
    info.families = 3;
    info.packedShare = 0.5;
    info.supplemental = true;
    GeneratorOptions index = info;
    index.indexForm = IndexForm::DevicedbIndex;
    // The udd forms start without an overlay; uddIndex inherits that from here.
    GeneratorOptions udd = info;
    udd.layout = FolderLayout::Udd;
    udd.supplemental = false;
    GeneratorOptions uddIndex = udd;
    uddIndex.indexForm = IndexForm::DevicedbIndex;
    // 1.0 asks for every file that can be packed to be packed, where the other forms keep the half
    // set in info.
    uddIndex.packedShare = 1.0;
    GeneratorOptions older = info;
    older.supplemental = false;
    older.olderForms = true;
    // The overlay follows the first device into its die folder.
    GeneratorOptions olderEverywhere = uddIndex;
    // Has to be switched on again, since the copy brings the false that udd set. The udd layout,
    // the index and the full packed share come along unchanged.
    olderEverywhere.supplemental = true;
    olderEverywhere.olderForms = true;
    return {{"InfoXmlMarkers", info},
            {"DevicedbIndex", index},
            {"Udd", udd},
            {"UddWithIndex", uddIndex},
            {"OlderFormsInUddWithIndexAndOverlay", olderEverywhere},
            {"OlderForms", older}};
}

} // namespace

class DeviceLibraryForm : public ::testing::TestWithParam<FormCase>
{};

// Plans and writes twice, each time from the options alone, so that neither planning nor writing
// may let a folder path, a time or an unordered container reach the bytes.
TEST_P(DeviceLibraryForm, SameOptionsSameBytes)
{
    const GeneratorOptions &options = GetParam().options;
    lvx_test::TempTree first;
    lvx_test::TempTree second;
    generated(planLibrary(options), first);
    generated(planLibrary(options), second);
    const auto contents = folderContents(first.path());
    // Two empty maps would be equal as well; the lower bound keeps a generator that writes next to
    // nothing from passing.
    EXPECT_GT(contents.size(), 30u);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print the contents of both maps on a
    // failure.
    EXPECT_TRUE(contents == folderContents(second.path()));
}

INSTANTIATE_TEST_SUITE_P(DeviceLibraryGenerator, DeviceLibraryForm, ::testing::ValuesIn(formCases()),
                         [](const ::testing::TestParamInfo<FormCase> &info) { return std::string(info.param.name); });

TEST(DeviceLibraryGenerator, AnotherSeedOtherBytes)
{
    GeneratorOptions reseeded = formCases().front().options;
    // Has to differ from the seed that the first form carries by default, or the two libraries
    // would be the same.
    reseeded.seed = 2;
    lvx_test::TempTree first;
    lvx_test::TempTree second;
    generated(planLibrary(formCases().front().options), first);
    generated(planLibrary(reseeded), second);
    EXPECT_FALSE(folderContents(first.path()) == folderContents(second.path()));
}

TEST(DeviceLibraryGenerator, EveryFileValidatesAndReads)
{
    // Validation reads a file as stored, so a packed file reads with
    // validation off; checkGeneratedLibrary validates its unpacked text.
    using Read = std::function<ZvStatus(const QString &)>;
    // The read functions return results of different types. The wrapper keeps only the status,
    // which gives them one signature and lets them share a map. The first bytes of the file are
    // compared with the marker to tell packed from plain. A file that does not open counts as
    // plain, so the read function itself gets to report the problem.
    const auto reader = [](auto read) -> Read {
        return [read](const QString &path) {
            QFile file(path);
            const bool packed = file.open(QIODevice::ReadOnly)
                && file.read(varentek::lvx::shared_toolkit::dataFileMarkerSize)
                       == varentek::lvx::shared_toolkit::dataFileMarker;
            return read(path, !packed).status();
        };
    };
    // Keyed by bare file name, so the folder of a file plays no part. tcpwm.zvdata and scb.zvdata
    // share one reader but are listed apart, because each of them has to turn up on its own
    // account.
    const std::map<QString, Read> readers{
        {"amuxbus.zvdata", reader(&readAmuxBusFile)},
        {"clocks.zvdata", reader(&readClockLayoutFile)},
        {"connections.zvdata", reader(&readConnectionsFile)},
        {"dsis.zvdata", reader(&readDsiLayoutFile)},
        {"features.zvdata", reader(&readDeviceFeaturesFile)},
        {"interrupts.zvdata", reader(&readInterruptLayoutFile)},
        {"ips.zvdata", reader(&readIpBlocksFile)},
        {"tcpwm.zvdata", reader(&readIpConnectivityFile)},
        {"scb.zvdata", reader(&readIpConnectivityFile)},
        {"memories.zvdata", reader(&viewhobto::memory::readMemoriesFile)},
        {"mpc.zvdata", reader(&readMemoryProtectionFile)},
        {"modulepackage.zvdata", reader(&readModulePackageFile)},
        {"mpclocations.zvdata", reader(&readMpcLocationsFile)},
        {"pins.zvdata", reader(&readPinsFile)},
        {"triggers.zvdata", reader(&readTriggerLayoutFile)},
        {"woundings.zvdata", reader(&readChipResourceWoundingsFile)},
    };
    // Only the older forms describe a second IP block.
    const std::set<QString> olderFormsOnly{"scb.zvdata"};
    // The first form, the older forms at the end of the list, and the preset, whose plan does not
    // come from options.
    for (const LibrarySpec &spec : {planLibrary(formCases().front().options), planLibrary(formCases().back().options),
                                    smallPresetLibrary()}) {
        SCOPED_TRACE(spec.name.toStdString());
        lvx_test::TempTree tree;
        const GeneratedLibrary library = generated(spec, tree);
        const ZvStatus check = checkGeneratedLibrary(library);
        EXPECT_TRUE(check.isSuccess()) << check.message().toStdString();

        // Remembers which formats were met. Without it, a format that the generator stopped
        // writing would go unnoticed, as the loop below only reads what is there.
        std::set<QString> formatsRead;
        for (const QString &path : library.schemaFiles) {
            const auto found = readers.find(QFileInfo(path).fileName());
            // Schema files without a reader in the map are still covered by checkGeneratedLibrary
            // above.
            if (found == readers.end())
                continue;
            const ZvStatus status = found->second(path);
            EXPECT_TRUE(status.isSuccess()) << status.message().toStdString();
            formatsRead.insert(found->first);
        }
        for (const auto &[name, read] : readers) {
            if (spec.olderForms || !olderFormsOnly.count(name)) {
                // A set holds a name once however many files carried it, so 1 means at least one
                // file was read.
                EXPECT_EQ(formatsRead.count(name), 1u) << name.toStdString();
            }
        }
    }

    // The check is not vacuous: a view.xml with an unknown element fails.
    lvx_test::TempTree tree;
    const GeneratedLibrary library = generated(smallPresetLibrary(), tree);
    const QString view = library.schemaFiles.first();
    QFile file(view);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    // Only the closing tag that the file really has is replaced, the other call changes nothing;
    // so the spoiled element lands in the root under either name.
    text.replace("</View>", "<Unknown/></View>");
    text.replace("</ZvDevice>", "<Unknown/></ZvDevice>");
    // Truncating an open QFile also moves its position back to 0, so the changed text starts at
    // the beginning of the file and not behind the old length.
    file.resize(0);
    file.write(text);
    // Flushes the text to disk before the check opens the file by its path.
    file.close();
    EXPECT_FALSE(checkGeneratedLibrary(library).isSuccess());
}

// With the older forms every schema of the bundle describes a written file,
// however few families and parts are asked for. A test per count: each
// writes and checks a library of its own, which takes a while.
struct SchemaCount
{
    int families;
    int parts;
};

class OlderFormsSchemas : public ::testing::TestWithParam<SchemaCount>
{};

TEST_P(OlderFormsSchemas, EverySchemaIsWritten)
{
    const std::map<QString, QString> bundle = schemaNamesByNamespace();
    std::set<QString> everySchema;
    for (const auto &[space, name] : bundle)
        everySchema.insert(name);
    // Pins the size of the bundle, so that a listing that finds too little cannot make the
    // comparison at the end easy to meet. Whoever adds a schema has to raise the number and have
    // the older forms write a file for it.
    ASSERT_EQ(everySchema.size(), 36u);
    const SchemaCount c = GetParam();
    GeneratorOptions options;
    options.families = c.families;
    options.parts = c.parts;
    options.olderForms = true;
    // An empty name means that no option is refused, so the plan below is made from valid options.
    ASSERT_EQ(invalidGeneratorOption(options), QString());
    const LibrarySpec spec = planLibrary(options);
    // A device below each set of forms, so that the catalog reads them all.
    ASSERT_GE(spec.families.size(), 3);
    // Three families are needed even where fewer are asked for: {1, 3} has to end up with one part
    // in each of three families, and {50, 3} has to place its three parts in the first three of
    // fifty.
    for (qsizetype f = 0; f < 3; ++f)
        EXPECT_FALSE(spec.families.at(f).devices.isEmpty()) << f;
    lvx_test::TempTree tree;
    const GeneratedLibrary library = generated(spec, tree);
    const ZvStatus check = checkGeneratedLibrary(library);
    EXPECT_TRUE(check.isSuccess()) << check.message().toStdString();
    // Compares whole sets, so a schema that is missing fails.
    EXPECT_EQ(schemasWritten(library.schemaFiles), everySchema);
}

INSTANTIATE_TEST_SUITE_P(DeviceLibraryGenerator, OlderFormsSchemas,
                         ::testing::Values(SchemaCount{1, 20}, SchemaCount{2, 20}, SchemaCount{3, 20},
                                           SchemaCount{4, 20}, SchemaCount{7, 40}, SchemaCount{1, 3},
                                           SchemaCount{2, 3}, SchemaCount{50, 3}),
                         [](const ::testing::TestParamInfo<SchemaCount> &info) {
                             // Each pair needs a name of its own: {7, 40} becomes
                             // 7Families40Parts.
                             return std::to_string(info.param.families) + "Families" + std::to_string(info.param.parts)
                                    + "Parts";
                         });

// The first two IP connectivity versions name a routing register's kind and a
// switch's firmware control in forms of their own; the generated files show
// the reader takes both, next to the later versions' forms.
TEST(DeviceLibraryGenerator, OlderIpConnectivityFormsReadAsTheirVersionsSay)
{
    lvx_test::TempTree tree;
    const GeneratedLibrary library = generated(planLibrary(formCases().back().options), tree);
    // Collects the versions met; the comparison at the end fails when one is missing or when no
    // connectivity file was found at all.
    std::set<QString> versionsRead;
    for (const QString &path : library.schemaFiles) {
        if (!path.contains(QStringLiteral("/connectivity/")))
            continue;
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = varentek::lvx::shared_toolkit::readDataFile(file).value();
        const qsizetype start = text.indexOf("zvipconnectivity_v");
        ASSERT_GE(start, 0);
        // The prefix searched for has 18 characters and the version one digit, so 19 characters
        // give, for example, zvipconnectivity_v3. A version of two digits would be cut short here.
        const QString schema = QString::fromLatin1(text.mid(start, 19));
        const auto read = readIpConnectivityFile(path, !text.startsWith(varentek::lvx::shared_toolkit::dataFileMarker));
        ASSERT_TRUE(read.hasValue()) << read.status().message().toStdString();
        versionsRead.insert(schema);
        const viewstudio::ZvIpConnectivity &ip = *read.value();
        // Version 5 has its own expectation, the single port, and skips the register and switch
        // checks for the older versions.
        if (schema == u"zvipconnectivity_v5") {
            EXPECT_EQ(ip.ports.size(), 1u);
            continue;
        }
        // Every older form has a routing register first and a switch whose
        // first register or control is driven by firmware.
        ASSERT_FALSE(ip.registers.empty());
        EXPECT_TRUE(ip.registers.front().routeEnable);
        ASSERT_FALSE(ip.switches.empty());
        const viewstudio::ZvIpConnectivitySwitch &driven = ip.switches.front();
        ASSERT_EQ(driven.controls.size(), 1u);
        EXPECT_EQ(driven.controls.front().type, QStringLiteral("FIRMWARE"));
        EXPECT_EQ(driven.controls.front().valid, QStringLiteral("true"));
        ASSERT_EQ(driven.registers.size(), 1u);
        EXPECT_EQ(driven.registers.front().generateCode, QStringLiteral("true"));
        EXPECT_EQ(driven.registers.front().count, QStringLiteral("1"));
        // Only versions 1 and 2 carry a second register and a second switch. They show the other
        // outcome: the reader must not see routing or firmware control where the file does not
        // name it.
        if (schema == u"zvipconnectivity_v1" || schema == u"zvipconnectivity_v2") {
            // A plain register and a switch the hardware drives: no firmware control.
            ASSERT_EQ(ip.registers.size(), 2u);
            EXPECT_FALSE(ip.registers.back().routeEnable);
            ASSERT_EQ(ip.switches.size(), 2u);
            EXPECT_TRUE(ip.switches.back().controls.empty());
            ASSERT_EQ(ip.switches.back().registers.size(), 1u);
            // An empty generateCode is how a register without firmware control reads, against
            // "true" for the driven one above.
            EXPECT_TRUE(ip.switches.back().registers.front().generateCode.isEmpty());
        }
    }
    EXPECT_EQ(versionsRead, (std::set<QString>{"zvipconnectivity_v1", "zvipconnectivity_v2", "zvipconnectivity_v3",
                                                "zvipconnectivity_v4", "zvipconnectivity_v5"}));
}

TEST(DeviceLibraryGenerator, CatalogFindsEveryPart)
{
    // The name travels with its plan for the trace, since the preset has no entry in formCases().
    std::vector<std::pair<const char *, LibrarySpec>> specs;
    for (const FormCase &c : formCases())
        specs.emplace_back(c.name, planLibrary(c.options));
    specs.emplace_back("small preset", smallPresetLibrary());
    for (const auto &[name, spec] : specs) {
        SCOPED_TRACE(name);
        lvx_test::TempTree tree;
        const GeneratedLibrary library = generated(spec, tree);
        // The catalog gets nothing but the description paths, so whatever is found below was
        // reached through the files on disk and not through the plan.
        ZvDcCatalog catalog(ZvLibraryInfo(0, library.descriptionPaths));
        for (const QString &device : library.deviceNames) {
            const ZvDcDevice *found = catalog.findDevice(device);
            ASSERT_NE(found, nullptr) << device.toStdString();
            EXPECT_TRUE(found->isSupported()) << device.toStdString();
            EXPECT_FALSE(found->parameters().values.at(QStringLiteral("Package")).isEmpty());
            EXPECT_EQ(found->presentationLines().size(), 2);
        }
        for (const QString &module : library.moduleNames)
            EXPECT_NE(catalog.findModule(module), nullptr) << module.toStdString();
        // Each key is a component and its value the part it belongs to; both have to lead to the
        // same folder.
        for (auto it = library.componentPartNumbers.cbegin(); it != library.componentPartNumbers.cend(); ++it) {
            const ZvDcDevice *component = catalog.findDevice(it.key());
            ASSERT_NE(component, nullptr) << it.key().toStdString();
            EXPECT_EQ(component->dir(), catalog.findDevice(it.value())->dir());
        }
        for (auto it = library.memoryAltnames.cbegin(); it != library.memoryAltnames.cend(); ++it) {
            const ZvDcMemory *memory = catalog.findMemory(it.key());
            ASSERT_NE(memory, nullptr) << it.key().toStdString();
            // A memory without an alternative name has an empty value and needs no second lookup.
            if (!it.value().isEmpty()) {
                // Compares pointers: the alternative name has to lead to the same memory object,
                // not to an equal copy.
                EXPECT_EQ(catalog.findMemory(it.value()), memory);
            }
        }
        if (spec.supplemental) {
            // The overlay covers the first device of the first family. Its view has to come from
            // the overlay folder, and the parameter that only the overlay adds has to reach the
            // device.
            const ZvDcDevice *first = catalog.findDevice(spec.families.first().devices.first().name);
            EXPECT_TRUE(first->studioView()->viewFolder().contains(QStringLiteral("device-db-supplemental")));
            EXPECT_EQ(first->parameters().values.count(QStringLiteral("SupplementalNote")), 1u);
        }
    }
}

TEST(DeviceLibraryGenerator, SmallPresetShape)
{
    lvx_test::TempTree tree;
    const GeneratedLibrary library = generated(smallPresetLibrary(), tree);
    ZvDcCatalog catalog(ZvLibraryInfo(0, library.descriptionPaths));
    // Uses the visible lookups, where the other tests use findDevice and findModule, so the names
    // have to pass those too.
    for (const char *mcu : {"NR10-0100", "NR10-0200"})
        EXPECT_NE(catalog.findVisibleDevice(QString::fromLatin1(mcu)), nullptr) << mcu;
    const ZvDcModule *module = catalog.findVisibleModule(QStringLiteral("NRM-100"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->referencedDevices().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(catalog.findDevice(QStringLiteral("NR10-0100"))->studioView()->viewFolder()
                                  + QStringLiteral("/product_links.list")));
}

// Every device's hardware loads through the catalog's views: the pin
// package the Package parameter names (module packages among them) and the
// memories, wounded by the device's parameters to other sizes than stored.
TEST(DeviceLibraryGenerator, EveryDeviceLoadsItsHardware)
{
    std::vector<std::pair<const char *, LibrarySpec>> specs;
    for (const FormCase &c : formCases())
        specs.emplace_back(c.name, planLibrary(c.options));
    specs.emplace_back("small preset", smallPresetLibrary());
    for (const auto &[name, spec] : specs) {
        SCOPED_TRACE(name);
        lvx_test::TempTree tree;
        const GeneratedLibrary library = generated(spec, tree);
        ZvDcCatalog catalog(ZvLibraryInfo(0, library.descriptionPaths));
        // Counts the devices with a Module parameter, so that the module branch below cannot be
        // skipped for a whole library without failing.
        int onModulePackage = 0;
        // A die view in the parameters form shrinks the flash of the devices below it.
        int belowParametersForm = 0;
        for (const QString &deviceName : library.deviceNames) {
            SCOPED_TRACE(deviceName.toStdString());
            const ZvDcDevice *device = catalog.findDevice(deviceName);
            ASSERT_NE(device, nullptr);
            const ZvDcParameterMap &parameters = device->parameters().values;
            const auto &package = device->pinPackage();
            ASSERT_TRUE(package.hasValue()) << package.status().message().toStdString();
            ASSERT_NE(package.value(), nullptr);
            if (parameters.count(QStringLiteral("Module")) == 1) {
                ++onModulePackage;
                EXPECT_FALSE(package.value()->pins().isEmpty());
            }
            EXPECT_EQ(package.value()->name(), parameters.at(QStringLiteral("Package")));

            // The flash as the memories file gives it, and as the device
            // reports it after its woundings.
            const viewhobto::memory::ZvHwMemories *stored = nullptr;
            // Climbs from the device's own view through its parents and stops at the first that
            // lists memories, so the nearest view wins. A view that lists none, or whose value is
            // null, passes the search on to its parent.
            for (viewhobto::ZvHobtoView *view = device->hobtoView(); view && !stored; view = view->parentView()) {
                const auto state = view->memories();
                if (state.listed)
                    stored = state.value;
            }
            ASSERT_NE(stored, nullptr);
            const auto &reported = device->memoryData();
            ASSERT_TRUE(reported.hasValue()) << reported.status().message().toStdString();
            const auto *storedFlash = stored->physicalMemory(QStringLiteral("flash"));
            const auto *reportedFlash = reported.value().physicalMemory(QStringLiteral("flash"));
            ASSERT_NE(storedFlash, nullptr);
            ASSERT_NE(reportedFlash, nullptr);
            // The parameter is in KB and the size in bytes: 256 has to be reported as 262144.
            EXPECT_EQ(reportedFlash->size, parameters.at(QStringLiteral("FLASH_SIZE_KB")).toULongLong() * 1024);
            // A stored size equal to the reported one would let the check above pass even if the
            // woundings were never applied.
            EXPECT_NE(reportedFlash->size, storedFlash->size);
            if (parameters.at(QStringLiteral("FLASH_SIZE_KB")) == u"256")
                ++belowParametersForm;
        }
        EXPECT_GT(onModulePackage, 0);
        // Holds in both directions: with older forms at least one device has to report 256 KB, and
        // without them none may.
        EXPECT_EQ(belowParametersForm > 0, spec.olderForms);
    }
}

// A library goes only where no earlier one lies, so that none of its files
// stays beside the new one, and a write that fails takes back what it wrote.
TEST(DeviceLibraryGenerator, WritesIntoAFreeFolderOnly)
{
    LibrarySpec overlaid = smallPresetLibrary();
    overlaid.supplemental = true;
    // The second family's folder name is too long for any file system.
    LibrarySpec unwritable = smallPresetLibrary();
    // Common file systems stop at 255 bytes for a name. The long name goes to the second family
    // and not the first, so that the write can get under way before it fails and has something to
    // take back. Index 1 needs a preset of at least two families.
    unwritable.families[1].name = QString(300, u'N');
    struct Case
    {
        const char *name;
        LibrarySpec spec;
        // Prepares the tree; the library goes into its "folder".
        std::function<void(const lvx_test::TempTree &)> before;
        // Empty when the write succeeds.
        QString error;
    };
    const Case cases[] = {
        {"a new folder", smallPresetLibrary(), [](const lvx_test::TempTree &) {}, {}},
        {"an empty library folder", smallPresetLibrary(),
         [](const lvx_test::TempTree &tree) { tree.makeDir(QStringLiteral("folder/nordasample")); }, {}},
        {"an earlier library", smallPresetLibrary(),
         [](const lvx_test::TempTree &tree) {
             // Writes a library of five families under the preset's name, so both aim at the same
             // folder. The ASSERT_TRUE leaves only this lambda; the loop goes on to the write
             // either way.
             GeneratorOptions larger;
             larger.families = 5;
             LibrarySpec earlier = planLibrary(larger);
             earlier.name = QStringLiteral("nordasample");
             ASSERT_TRUE(writeLibrary(earlier, tree.path(QStringLiteral("folder"))).hasValue());
         },
         QStringLiteral("already holds files")},
        {"a hidden file in the overlay folder", overlaid,
         [](const lvx_test::TempTree &tree) { tree.writeFile(QStringLiteral("folder/nordasample-overlay/.kept")); },
         QStringLiteral("already holds files")},
        {"a file in place of the folder", smallPresetLibrary(),
         [](const lvx_test::TempTree &tree) { tree.writeFile(QStringLiteral("folder"), "kept"); },
         QStringLiteral("is not a folder")},
        {"a file that cannot be written, in a new folder", unwritable, [](const lvx_test::TempTree &) {},
         QStringLiteral("Cannot create")},
        {"a file that cannot be written, in an empty folder", unwritable,
         [](const lvx_test::TempTree &tree) { tree.makeDir(QStringLiteral("folder/nordasample")); },
         QStringLiteral("Cannot create")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        c.before(tree);
        // Taken after the case has prepared the tree, so files put there on purpose count as
        // contents that have to survive.
        const auto kept = folderContents(tree.path());
        // folderContents lists files only, so an empty library folder has to be remembered by
        // itself.
        const bool hadLibraryFolder = QFileInfo(tree.path(QStringLiteral("folder/nordasample"))).isDir();
        const ZvResultOrError<GeneratedLibrary> written = writeLibrary(c.spec, tree.path(QStringLiteral("folder")));
        if (c.error.isEmpty()) {
            ASSERT_TRUE(written.hasValue()) << written.status().message().toStdString();
            EXPECT_TRUE(checkGeneratedLibrary(written.value()).isSuccess());
            continue;
        }
        ASSERT_FALSE(written.hasValue());
        EXPECT_TRUE(written.status().message().contains(c.error)) << written.status().message().toStdString();
        // Nothing written stays, nothing there before goes.
        EXPECT_TRUE(folderContents(tree.path()) == kept);
        // A folder that the failed write made has to go again, while one that was there before has
        // to stay even though it is empty.
        EXPECT_EQ(QFileInfo(tree.path(QStringLiteral("folder/nordasample"))).isDir(), hadLibraryFolder);
    }
}

// A write that fails part-way, as on a full disk, fails the program with the
// file and the cause, and takes back everything the run wrote; with --check
// too, which must never meet the cut-off files. The limits cut the library at
// files early and late, of each kind.
TEST(DeviceLibraryGenerator, FailedWriteFailsTheRunAndLeavesNothing)
{
    struct Case
    {
        const char *name;
        QStringList options;
        rlim_t fileSizeLimit;
        // The library's folder is there, empty, before the run.
        bool emptyLibraryFolder = false;
    };
    // A limit of 0 stops at the first file with any content. Larger limits let smaller files
    // through and so move the failure to a later one: 100 gets past files of up to 100 bytes, 1023
    // past those of up to 1023.
    const Case cases[] = {
        {"the first file", {}, 0},
        {"the first file, checked", {"--check"}, 0},
        {"the family view, into an empty library folder", {}, 100, true},
        {"a part file of the first family, checked", {"--check"}, 900, true},
        {"the index, all parts written, with an overlay", {"--index", "devicedb-index", "--supplemental"}, 1023},
        {"the folder version of the udd layout, checked", {"--preset", "small", "--layout", "udd", "--check"}, 0},
    };
    // Taken from strerror and not spelled out, because the wording differs between systems.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    // Gathers the file each row stops at, to prove at the end that the limits really reach
    // different files.
    std::set<QString> stoppedAt;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        const QString folder = tree.path(QStringLiteral("out"));
        // Parses the row's options here as well, through the same functions, so that the plan, the
        // folder name and the failing file are known before the program runs.
        QCommandLineParser parser;
        addGeneratorOptions(parser);
        ASSERT_TRUE(parser.parse(QStringList{"devicedbgen"} + c.options + QStringList{folder}));
        const ZvResultOrError<GeneratorCommand> command = generatorCommand(parser);
        ASSERT_TRUE(command.hasValue()) << command.status().message().toStdString();
        const QString library = tree.path(QStringLiteral("out/") + command.value().spec.name);
        if (c.emptyLibraryFolder)
            tree.makeDir(QStringLiteral("out/") + command.value().spec.name);
        const QString failing = firstFileLargerThan(command.value().spec, qint64(c.fileSizeLimit));
        // An empty path would mean that every file fits under the limit and the row would test no
        // failure.
        ASSERT_FALSE(failing.isEmpty());
        stoppedAt.insert(failing);

        const GeneratorRun run = runGenerator(c.options + QStringList{folder}, c.fileSizeLimit);
        // 1 is an orderly failure; a child ended by the size signal would show -1.
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        // The whole of standard error is compared: full path, cause and line end, with no further
        // message, not even from --check.
        EXPECT_EQ(run.err, QDir(folder).filePath(failing) + QStringLiteral(": ") + tooLarge + u'\n');
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(folderContents(tree.path()).empty());
        EXPECT_EQ(QFileInfo(library).isDir(), c.emptyLibraryFolder);
        if (c.emptyLibraryFolder) {
            // Looks for subfolders and hidden entries as well, which the comparison of file
            // contents above does not show.
            EXPECT_TRUE(QDir(library).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        }
        EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("-overlay")));
    }
    // Only the checked run of the first file shares its file with another row.
    EXPECT_EQ(stoppedAt.size(), std::size(cases) - 1);
}

// Standard output is written as carefully as the library: a description path
// that cannot be printed fails the run.
TEST(DeviceLibraryGenerator, UnprintablePathsFailTheRun)
{
    // Each write to /dev/full fails with ENOSPC, as on a full disk. Systems without the device
    // skip the test.
    if (!QFileInfo(QStringLiteral("/dev/full")).isWritable())
        GTEST_SKIP() << "no /dev/full here";
    lvx_test::TempTree tree;
    // No size limit, so the library itself can be written and the failure comes from printing.
    // Only standard output is redirected, so the error still arrives through the pipe.
    const GeneratorRun run =
        runGenerator({"--preset", "small", tree.path(QStringLiteral("out"))}, std::nullopt, QStringLiteral("/dev/full"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("standard output: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)) + u'\n');
}

// A schema file that is empty or cut off fails the check with its path; the
// validator's exception for a document without a root element stays inside.
TEST(DeviceLibraryGenerator, CheckFailsOnACutOffFile)
{
    lvx_test::TempTree tree;
    const GeneratedLibrary library = generated(smallPresetLibrary(), tree);
    ASSERT_FALSE(library.schemaFiles.isEmpty());
    const QString victim = library.schemaFiles.first();
    QFile original(victim);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Read once before the loop, so each case is cut from the whole file and not from what the
    // case before left behind.
    const QByteArray whole = original.readAll();
    original.close();
    struct Case
    {
        const char *name;
        QByteArray content;
    };
    // The first '>' ends the XML declaration, so the second case keeps the declaration and has no
    // root element. The empty file has none either, while the half file breaks off inside its
    // content.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"only the declaration", whole.left(whole.indexOf('>') + 1)},
        {"cut in the middle", whole.left(whole.size() / 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.writeFile(tree.root().relativeFilePath(victim), c.content);
        // Starts as success, so a check that throws leaves it unchanged and fails the next
        // expectation too.
        ZvStatus status = successStatus();
        EXPECT_NO_THROW(status = checkGeneratedLibrary(library));
        EXPECT_FALSE(status.isSuccess());
        // The path has to be in the message: the library has many schema files and the user needs
        // to know which one is broken.
        EXPECT_TRUE(status.message().contains(victim)) << status.message().toStdString();
    }
}

TEST(DeviceLibraryGenerator, OptionsOutOfRangeAreNamed)
{
    struct Case
    {
        const char *name;
        // Applied to default options, so each row states only what it changes.
        std::function<void(GeneratorOptions &)> change;
        QString invalid;
    };
    // An empty name means accepted. NaN needs its own row because it compares false with both 0
    // and 1, so a test for "below 0 or above 1" would let it through. With older forms two parts
    // are too few, yet three parts in one family pass, because such a plan has three families
    // anyway.
    const Case cases[] = {
        {"defaults", [](GeneratorOptions &) {}, QString()},
        {"one part, one family, all packed", [](GeneratorOptions &o) { o.parts = o.families = 1, o.packedShare = 1.0; },
         QString()},
        {"no parts", [](GeneratorOptions &o) { o.parts = 0; }, QStringLiteral("parts")},
        {"negative parts", [](GeneratorOptions &o) { o.parts = -3; }, QStringLiteral("parts")},
        {"negative families", [](GeneratorOptions &o) { o.families = -1; }, QStringLiteral("families")},
        {"share above 1", [](GeneratorOptions &o) { o.packedShare = 1.5; }, QStringLiteral("packed-share")},
        {"negative share", [](GeneratorOptions &o) { o.packedShare = -0.1; }, QStringLiteral("packed-share")},
        {"share not a number", [](GeneratorOptions &o) { o.packedShare = std::nan(""); },
         QStringLiteral("packed-share")},
        // Each set of older forms needs a device below it to be read.
        {"older forms, two parts", [](GeneratorOptions &o) { o.olderForms = true, o.parts = 2; },
         QStringLiteral("parts")},
        {"older forms, three parts in one family",
         [](GeneratorOptions &o) { o.olderForms = true, o.parts = 3, o.families = 1; }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorOptions options;
        c.change(options);
        EXPECT_EQ(invalidGeneratorOption(options), c.invalid);
    }
}

// The program's arguments: every value checked, and the small preset honours
// the options that shape how it is written and refuses those it cannot.
TEST(DeviceLibraryGenerator, CommandLineIsHonouredOrRefused)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        // Empty when the arguments are accepted.
        QString error;
        // Called for accepted arguments only, to look at the plan they led to.
        std::function<void(const LibrarySpec &)> expect;
    };
    // Fills the field in rows that expect an error; the loop leaves those rows before the call.
    const auto nothingMore = [](const LibrarySpec &) {};
    // The rows also fix the order of the checks: --parts -5 with the preset has to be refused as
    // an invalid value, whereas --parts 5 is refused for not going with the preset. A bad value is
    // therefore found before a bad combination.
    const Case cases[] = {
        {"defaults", {"out"}, {}, [](const LibrarySpec &spec) {
             // Two families by default; the next row shows that older forms raise this to three,
             // one for each set of forms.
             EXPECT_EQ(spec.families.size(), 2);
             EXPECT_FALSE(spec.olderForms);
         }},
        {"older forms", {"--older-forms", "out"}, {}, [](const LibrarySpec &spec) {
             EXPECT_TRUE(spec.olderForms);
             EXPECT_EQ(spec.families.size(), 3);
             EXPECT_EQ(spec.memories.size(), 2);
         }},
        {"preset", {"--preset", "small", "out"}, {}, [](const LibrarySpec &spec) {
             EXPECT_EQ(spec.name, QStringLiteral("nordasample"));
             EXPECT_EQ(spec.indexForm, IndexForm::InfoXml);
             EXPECT_FALSE(spec.supplemental);
         }},
        {"preset in another form",
         {"--preset", "small", "--index", "devicedb-index", "--layout", "udd", "--packed-share", "1", "--seed", "7",
          "--supplemental", "out"},
         {},
         [](const LibrarySpec &spec) {
             // The name stays the preset's while index, layout, share, seed and overlay follow the
             // options.
             EXPECT_EQ(spec.name, QStringLiteral("nordasample"));
             EXPECT_EQ(spec.indexForm, IndexForm::DevicedbIndex);
             EXPECT_EQ(spec.layout, FolderLayout::Udd);
             EXPECT_EQ(spec.packedShare, 1.0);
             EXPECT_EQ(spec.seed, 7u);
             EXPECT_TRUE(spec.supplemental);
         }},
        {"preset with older forms", {"--preset", "small", "--older-forms", "out"},
         "--older-forms does not go with --preset small", nothingMore},
        {"preset with parts", {"--preset", "small", "--parts", "5", "out"}, "--parts does not go with --preset small",
         nothingMore},
        {"preset with families", {"--preset", "small", "--families", "3", "out"},
         "--families does not go with --preset small", nothingMore},
        {"preset with negative parts", {"--preset", "small", "--parts", "-5", "out"}, "Invalid value for --parts: -5",
         nothingMore},
        {"preset with an unknown index", {"--preset", "small", "--index", "bogus", "out"},
         "Invalid value for --index: bogus", nothingMore},
        {"preset with a share out of range", {"--preset", "small", "--packed-share", "2", "out"},
         "Invalid value for --packed-share: 2", nothingMore},
        {"unknown preset", {"--preset", "big", "out"}, "Unknown preset: big", nothingMore},
        {"older forms with too few parts", {"--older-forms", "--parts", "2", "out"},
         "Invalid value for --parts: 2 (--older-forms needs a part for each of its three families)", nothingMore},
        {"negative parts", {"--parts", "-5", "out"}, "Invalid value for --parts: -5", nothingMore},
        {"parts not a number", {"--parts", "many", "out"}, "Invalid value for --parts: many", nothingMore},
        {"unknown index", {"--index", "bogus", "out"}, "Invalid value for --index: bogus", nothingMore},
        {"unknown layout", {"--layout", "flat", "out"}, "Invalid value for --layout: flat", nothingMore},
        {"no folder", {}, "Give exactly one output folder.", nothingMore},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCommandLineParser parser;
        addGeneratorOptions(parser);
        // Parsing has to succeed in the refused rows too. The parser only knows the option names;
        // wrong values and combinations are found by generatorCommand. The first element is the
        // program name, which the parser skips.
        ASSERT_TRUE(parser.parse(QStringList{"devicedbgen"} + c.arguments)) << parser.errorText().toStdString();
        const ZvResultOrError<GeneratorCommand> command = generatorCommand(parser);
        if (!c.error.isEmpty()) {
            ASSERT_FALSE(command.hasValue());
            // Compares the start only, so a message may add an explanation after the part given in
            // the row.
            EXPECT_TRUE(command.status().message().startsWith(c.error)) << command.status().message().toStdString();
            continue;
        }
        ASSERT_TRUE(command.hasValue()) << command.status().message().toStdString();
        EXPECT_EQ(command.value().folder, QStringLiteral("out"));
        c.expect(command.value().spec);
    }
}

/*
 * Renders a design model as a C header and a C source with constant tables, and puts the pair into
 * an output folder. A write opens the folder, locks it, reads the banners of the files already
 * there, and only then builds both texts and places them together. The banner put at the top of
 * each text is what the next run reads back to decide whether it may replace the files. Failures
 * travel as message texts, with an empty text meaning success.
 */
#include "tools/tesserad/generatedcode.h"

#include "foundation/textutils.h"
#include "queryapi/writetree.h"
#include "tools/tesserad/cstringliteral.h"
#include "tools/tesserad/designpaths.h"
#include "tools/tesserad/generatedcodeowner.h"
#include "tools/tesserad/placedtogether.h"

#include <QFileInfo>

#include <cerrno>

#include <unistd.h>

namespace lvx::standin::generated_code {
namespace {

using norda::config_toolkit::withLineBreaksShown;
using varentek::lvx::lvxqueryapi::openWriteTree;
using varentek::lvx::lvxqueryapi::OutsideTree;
using varentek::lvx::lvxqueryapi::TreeEntryType;
using varentek::lvx::lvxqueryapi::TreeFile;
using varentek::lvx::lvxqueryapi::TreeResult;
using varentek::lvx::lvxqueryapi::WriteTree;

// Text enters the C literals as UTF-8 bytes, whatever the system's own encoding is.
QString cString(const QString& text)
{
    return cStringLiteral(text.toUtf8());
}

// The first `limit` bytes of the regular file `name` of the output folder,
// or all of a shorter one.
TreeResult readStart(const WriteTree& output, const QByteArray& name, qsizetype limit, QByteArray& start)
{
    TreeResult result;
    const TreeFile file = output.tree.openForReading(output.nameOf(name), &result);
    if (!file.isOpen())
        return result;
    // The buffer starts with undefined content, so only its first `filled` bytes may be used; on a
    // failed read the caller must ignore it.
    start = QByteArray(limit, Qt::Uninitialized);
    qsizetype filled = 0;
    // One read may return less than asked, so it repeats until the limit or the end of the file.
    // With a limit of 32768 and a file of 500 bytes, the first read gives 500, the next 0, and the
    // buffer is cut to 500.
    while (filled < limit) {
        const ssize_t got = ::read(file.descriptor(), start.data() + filled, size_t(limit - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return TreeResult::systemFailure(output.pathOf(name), errno);
        if (got == 0)
            break;
        filled += got;
    }
    start.truncate(filled);
    return {};
}

// Empty while each generated file in the folder is missing or was generated
// from this design; otherwise why the folder is left as it is. What the
// writes refuse or replace themselves (a link, a folder, a pipe) is theirs
// to name.
QString refusalToWriteOver(const WriteTree& output, const QString& folder, const QByteArray& design)
{
    const QString shownFolder = withLineBreaksShown(folder);
    for (const char* fileName : {kHeaderName, kSourceName}) {
        const QByteArray name(fileName);
        // Only regular files can hold a banner, so any other entry is passed over and left to the
        // placing step.
        if (output.tree.type(output.nameOf(name)) != TreeEntryType::File)
            continue;
        QByteArray start;
        const TreeResult read = readStart(output, name, kBannerReadLimit, start);
        // A file that cannot be read counts as a refusal, because its owner is then unknown.
        if (!read.ok())
            return QStringLiteral("Cannot generate code into \"%1\": %2").arg(shownFolder, read.describe());
        const std::optional<QByteArray> named = designNamedBy(start);
        if (!named)
            return QStringLiteral("Cannot generate code into \"%1\": its %2 does not name the design it was "
                                  "generated from, so it was left as it is. Remove it, or generate into another "
                                  "folder.")
                .arg(shownFolder, QLatin1String(fileName));
        // The comparison is byte for byte on the path from the folder to the design, so a design
        // renamed in place no longer matches its earlier code.
        if (*named != design)
            return QStringLiteral("Cannot generate code into \"%1\": it holds the code of another design, \"%2\", "
                                  "which was left as it is. Generate into another folder, or remove that code "
                                  "first.")
                .arg(shownFolder, shownDesign(folder, *named));
    }
    return {};
}

} // namespace

QString outputFolder(const QString& designPath, const QString& overridePath)
{
    const QString folder = overridePath.isEmpty() ? QString::fromLatin1(kDefaultFolderName) : overridePath;
    return design_paths::againstDesignFolder(designPath, folder);
}

// The counts leave out the closing entry: two devices give a count of 2u and an array of three
// rows. The source fills these structs by position, so a member added or moved here needs the same
// change in the rows of `sourceText`.
QString headerText(const DesignModel& model, const QByteArray& designFromFolder)
{
    // The arguments apply to the literal alone, not to the banner, so a percent sign in the
    // design's path is never taken for a placeholder.
    return bannerText(designFromFolder)
           + QStringLiteral(
               "#ifndef DESIGN_CONFIG_H\n"
               "#define DESIGN_CONFIG_H\n"
               "\n"
               "#define DESIGN_DEVICE_COUNT %1u\n"
               "#define DESIGN_PERSONALITY_COUNT %2u\n"
               "\n"
               "typedef struct {\n"
               "    const char *id;\n"
               "    const char *mpn;\n"
               "    const char *category;\n"
               "} design_device_t;\n"
               "\n"
               "typedef struct {\n"
               "    const char *device;\n"
               "    const char *location;\n"
               "    const char *template_id;\n"
               "} design_personality_t;\n"
               "\n"
               "typedef struct {\n"
               "    unsigned personality;\n"
               "    const char *id;\n"
               "    const char *value;\n"
               "} design_parameter_t;\n"
               "\n"
               "/* Each list ends with an entry whose texts are all 0. */\n"
               "extern const char design_source_file[];\n"
               "extern const design_device_t design_devices[];\n"
               "extern const design_personality_t design_personalities[];\n"
               "extern const design_parameter_t design_parameters[];\n"
               "\n"
               "#endif /* DESIGN_CONFIG_H */\n")
        .arg(QString::number(model.devices.size()), QString::number(model.personalities.size()));
}

QString sourceText(const DesignModel& model, const QString& designFileName, const QByteArray& designFromFolder)
{
    // The header is included by its bare name, which works because both files are placed in the
    // same folder.
    QString text = bannerText(designFromFolder)
                   + QStringLiteral("#include \"%1\"\n\n"
                                    "const char design_source_file[] = %2;\n\n"
                                    "const design_device_t design_devices[] = {\n")
                         .arg(QString::fromLatin1(kHeaderName), cString(designFileName));
    // All three texts go into one `arg` call, which replaces the markers in a single pass; with
    // chained calls, an id containing "%2" would be filled in by the next text.
    for (const DesignDevice& device : model.devices)
        text += QStringLiteral("    {%1, %2, %3},\n").arg(cString(device.id), cString(device.mpn), cString(device.category));
    // The closing row also keeps the array from being empty when the design has no devices, which
    // older C standards do not allow.
    text += QStringLiteral("    {0, 0, 0}\n};\n\nconst design_personality_t design_personalities[] = {\n");
    for (const DesignPersonality& personality : model.personalities)
        text += QStringLiteral("    {%1, %2, %3},\n")
                    .arg(cString(personality.deviceId), cString(personality.locationId), cString(personality.templateId));
    text += QStringLiteral("    {0, 0, 0}\n};\n\nconst design_parameter_t design_parameters[] = {\n");
    // The index written in each row is the personality's position in `design_personalities`, so
    // both loops must walk the list in the same order. A parameter "baud" of the second
    // personality gets a row starting with 1u.
    for (qsizetype i = 0; i < model.personalities.size(); ++i) {
        const auto& parameters = model.personalities[i].parameters;
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            text += QStringLiteral("    {%1u, %2, %3},\n")
                        .arg(QString::number(i), cString(it.key()), cString(it.value()));
    }
    // The 0u here is also the valid index of the first personality, so code walking the table must
    // stop on the null id, not on the index.
    text += QStringLiteral("    {0u, 0, 0}\n};\n");
    return text;
}

QString write(const DesignModel& model, const QString& designPath, const QString& folder)
{
    const QString designFolder = QFileInfo(designPath).absolutePath();
    // Made through the design folder's tree where it lies in it: a link on
    // the way (a cloned design's "GeneratedSource") is refused, and nothing
    // is made where it leads.
    TreeResult made;
    const WriteTree output = openWriteTree(designFolder, folder, true, made);
    if (!output.isOpen())
        return QStringLiteral("Cannot create the output folder \"%1\". %2").arg(folder, made.describe());
    // Held from the look at the folder's files to the last write: another
    // design's generation meanwhile would mix its files with these.
    TreeResult locked;
    // The tree is reopened with the output folder as its root, so that the lock falls on that
    // folder and the two files can be placed by their bare names.
    const OutsideTree files = output.tree.folder(output.folder, &locked);
    const TreeFile lock = files.isOpen() ? files.lockRoot(&locked) : TreeFile();
    // A lock held elsewhere is reported at once instead of being waited for. Other errors,
    // including a folder that could not be opened, fall through to the general message below.
    if (!lock.isOpen() && locked.error == EWOULDBLOCK)
        return QStringLiteral("Cannot generate code into \"%1\": another generation is writing into it "
                              "now.")
            .arg(withLineBreaksShown(folder));
    if (!lock.isOpen())
        return QStringLiteral("Cannot generate code into \"%1\": %2").arg(withLineBreaksShown(folder), locked.describe());
    // The same bytes serve the ownership check and both new banners; if they differed, the next
    // run for this design would refuse its own files.
    const QByteArray design = designFromFolder(designPath, folder);
    if (const QString refusal = refusalToWriteOver(output, folder, design); !refusal.isEmpty())
        return refusal;
    // Both or neither: a header whose counts differ from its source's
    // tables would build into wrong code.
    const TreeResult placed =
        placeTogether(files, {{kHeaderName, headerText(model, design).toUtf8()},
                              {kSourceName, sourceText(model, QFileInfo(designPath).fileName(), design).toUtf8()}});
    return placed.ok() ? QString() : placed.describe();
}

} // namespace lvx::standin::generated_code

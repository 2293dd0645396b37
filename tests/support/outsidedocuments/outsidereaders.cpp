/*
 * Builds the table of readers that take documents from outside, each with its source files, a
 * document kind, a small sample, a size cap and a function that reads one document. Such a
 * function usually puts the document where its reader looks for it below the given folder, runs
 * the reader, and turns that reader's own way of reporting into one result: admitted, or failed
 * with a text. The recorded wrapper adds the text of exceptions and of logged messages. The table
 * is built on the first call of outsideReaders and shared from then on. Several functions show
 * widgets, so they need a running QApplication.
 */
#include "support/outsidedocuments/outsidereaders.h"

#include "bsp/templatejson.h"
#include "devicedb/catalog/customdata.h"
#include "devicedb/catalog/dccatalog.h"
#include "devicedb/readers/amuxbusreader.h"
#include "devicedb/readers/clocklayoutreader.h"
#include "devicedb/readers/connectionsreader.h"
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
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/memories.h"
#include "devicedb/views/moduleview.h"
#include "devicedb/views/studioviewfile.h"
#include "foundation/librarydescription.h"
#include "foundation/versionfiles.h"
#include "gui/paramview/paramimagewidgets.h"
#include "gui/paramview/parameterizedsvg.h"
#include "gui/paramview/svgwidget.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/assets/assetversionfile.h"
#include "queryapi/bsp/bspdatamodel.h"
#include "queryapi/bsp/bspdevicechange.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/bsp/bsptemplatejson.h"
#include "queryapi/environment/devicepathsoverrider.h"
#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/manifestsource.h"
#include "queryapi/manifests/capabilitiesmanifest.h"
#include "queryapi/manifests/manifestparser.h"
#include "queryapi/manifests/sdklistmanifestparser.h"
#include "queryapi/manifests/supermanparser.h"
#include "queryapi/operatingmode.h"
#include "queryapi/tools/assetinstance.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "queryapi/tools/packscanner.h"
#include "queryapi/tools/tool.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/tools/toolscanner.h"
#include "queryapi/outsiderasterpicture.h"
#include "queryapi/version.h"
#include "queryapi/wholefileread.h"
#include "support/gui/linkclick.h"
#include "support/gui/windowwait.h"
#include "support/queryapi/boardkitmanifest.h"
#include "support/toolkit/messagerecorder.h"
#include "tests/support/gui/paramviewfixtures.h"
#include "tools/tesserad/designxml.h"
#include "gui/paramview/paramviewwidget.h"
#include "toolkit/widgets/boardselectionwidget.h"
#include "toolkit/widgets/richtextresources.h"
#include "toolkit/widgets/statuslabel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QImage>
#include <QLoggingCategory>
#include <QApplication>
#include <QSvgRenderer>
#include <QTextBrowser>
#include <QToolTip>
#include <QTreeWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <exception>
#include <stdexcept>

namespace lvxtest {

namespace {

namespace devicedb = norda::config_toolkit::devicedb;
namespace paramview = norda::config_toolkit::paramview;
namespace queryapi = varentek::lvx::lvxqueryapi;

using ReadFunction = std::function<OutsideReadResult(const QDir &, const QByteArray &)>;

// The sample documents are the fuzz targets' seeds: small, valid files of
// each format, kept in step with the readers by the fuzz replays.
QByteArray corpusDocument(const char *relativePath)
{
    // The corpus folder is a path fixed when the tests are compiled; the relative path is joined
    // to it.
    QFile file(QDir(QStringLiteral(LVX_FUZZ_CORPUS_DIR)).filePath(QString::fromLatin1(relativePath)));
    // Throws, so a missing seed stops the building of the table and does not turn into an empty
    // sample.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the seed " + file.fileName().toStdString());
    // The bytes ahead of the first '<' are cut off below: a selector byte followed by "<a/>" gives
    // "<a/>". A seed that has no '<' comes back whole.
    const QByteArray seed = file.readAll();
    // Seeds of targets that serve several readers start with a byte that
    // picks one.
    return seed.mid(seed.indexOf('<'));
}

// An application manifest without findings (the seeds hold some on
// purpose).
const QByteArray itemManifestSample = R"(<?xml version="1.0"?>
<apps version="2.0">
  <app keywords="led, blink">
    <name>Blinky</name><id>blinky</id><uri>https://example.com/blinky.git</uri>
    <description>Blinks</description><category>Start</category>
    <versions>
      <version flow_version="2.0" tools_min_version="3.1"><num>1.0.0</num><commit>release-v1.0.0</commit></version>
    </versions>
  </app>
</apps>
)";

// A design as the stand-in server writes it.
const QByteArray standInDesignSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<design formatVersion="2" device_library_hint_path="../libs">
  <devices>
    <device id="device0" mpn="PART" category="mcu"/>
  </devices>
  <personalities>
    <personality device="device0" location="uart[0]" template="uart-1.0">
      <param id="baud" value="115200"/>
    </personality>
  </personalities>
</design>
)";

// A picture with nothing in it that a parameter image does not hold.
const QByteArray pictureSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">
  <rect x="0" y="0" width="40" height="20" fill="#ffffff" stroke="#404040"/>
  <rect x="5" y="5" width="30" height="10" fill="#3070b0"/>
</svg>
)";

// The same with the variable an image parameter fills in.
const QByteArray parameterizedPictureSample = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">
  <rect x="5" y="5" width="&w;" height="10" fill="#3070b0"/>
</svg>
)";

// A board template's description: a tree over one parameter whose leaf, and
// an option of a question, name the file list that the template readers'
// entries put beside it.
const QByteArray templateDescriptionSample = R"({"TemplateData": {"udd_key": "CORE",
  "CM4": {"files": ["files.list"], "files_init": ["files.list"], "deps": ["d"], "components": ["c"]}},
 "dependency_sets": {"d": ["deps/lib.lvxx"]},
 "component_sets": {"c": [{"display": "Radio", "options": [{"name": "BLE", "display": "BLE", "files": ["files.list"]}]}]}}
)";

// The list: 250 files, as a large board names them. Each line costs a check
// of its source in the file system: every reading of the list counts.
QByteArray templateFileList()
{
    // Begins with a comment line, followed by one line per file from file0 to file249. The first
    // of them is "src/file0.c:file0.c".
    QByteArray list = "# sources\n";
    for (int i = 0; i < 250; ++i)
        list += "src/file" + QByteArray::number(i) + ".c:file" + QByteArray::number(i) + ".c\n";
    return list;
}

// A props.json of a library, a tool and an asset in one: each reader takes
// what it knows.
const QByteArray propsJsonSample = R"({"core": {"id": "lib", "name": "Library", "version": "1.2.0"},
 "opt": {"props": {"capabilities": ["led"], "chips": {"mcu": "M1"}}}}
)";

// Unlike the shared props sample above, this one carries a version of four parts and make
// variables; readToolProps is its reader.
const QByteArray toolPropsSample = R"({"core": {"id": "tool", "name": "Tool", "version": "1.2.3.4"},
 "opt": {"make-vars": {"all": {"CC": "gcc"}}, "props": {"vendor": "Example"}}}
)";

// The paths start at the folder that holds props.json: readDevicedbIndex puts this file into lib
// and gives the catalog lib/devices, so "devices/F/A" is a part below that folder, and "devices/F"
// is a folder on the way to it.
const QByteArray devicedbIndexSample = R"({"devicedb": true, "opt": {"devicedb-index": [
  {"path": "devices/F", "part": false},
  {"path": "devices/F/A", "part": true, "name": "A"}
]}}
)";

// The path "pack" matches the folder that readPackRegistry makes beside the registry file. Change
// one and the other has to follow.
const QByteArray packRegistrySample = R"({"type": "content-pack", "featureId": "f1", "guid": "g1", "path": "pack",
 "title": "Pack", "version": "1.2.0", "versionNumeric": 120, "tags": "", "description": "d", "exePath": "",
 "toolImage": "", "uninstallPath": "", "help": "", "licenses": "", "release": "", "attributes": {}}
)";

// The id must stay the same as the one readProjectInfo compares with, or the sample itself no
// longer counts as admitted.
const QByteArray projectInfoSample = R"({"project-id": "{0b4a1e52-2f0c-4c59-9d43-5a1f0e9c7d21}"}
)";

const QByteArray capabilitiesSample = R"({"capabilities": [
  {"name": "Wi-Fi", "token": "wifi", "category": "Radio", "description": "Wireless", "types": ["board", "lib"]}]}
)";

// Writes the document below the folder, makes the folders on the way and returns the full path for
// the reader. A failure throws, which recorded turns into a failed read with that text when a
// reader's function is running.
QString place(const QDir &folder, const QString &relativePath, const QByteArray &document)
{
    const QString path = folder.filePath(relativePath);
    // mkpath also succeeds when the folder is already there, so several files can be placed side
    // by side and the same folder can serve again.
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw std::runtime_error("cannot make the folder of " + path.toStdString());
    QFile file(path);
    // Truncating matters when a folder is used for more than one document: a shorter one must not
    // keep the tail of a longer one. A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(document) != document.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

OutsideReadResult admitted()
{
    return {true, {}};
}

// An empty error is allowed and has a meaning: recorded then fills in what the reader logged. Pass
// a text only when the reader itself gave one.
OutsideReadResult failed(const QString &error)
{
    return {false, error};
}

// Runs a read with Qt's messages caught: a reader that reports its failure
// only on the development log gives that as its error text, and what it
// throws fails it.
ReadFunction recorded(ReadFunction read)
{
    // The read function is moved into the returned one, so the table entry owns it and depends on
    // nothing local to the place that built it.
    return [read = std::move(read)](const QDir &folder, const QByteArray &document) {
        // Must exist before the read starts and until its messages are collected below, since it
        // is what catches them.
        MessageRecorder recorder;
        OutsideReadResult result;
        try {
            result = read(folder, document);
        } catch (const std::exception &exception) {
            // A throw discards whatever result was under way. This is how readers without a return
            // value, such as the template readers, report a failure.
            result = failed(QString::fromLocal8Bit(exception.what()));
        }
        // A text the reader gave itself is kept. Otherwise the logged lines are joined: messages
        // "a" and "b" give "a" and "b" on two lines, and a read that logged nothing gives "nothing
        // was read".
        if (!result.admitted && result.error.isEmpty()) {
            QStringList lines;
            for (const RecordedMessage &message : recorder.messages())
                lines << message.text;
            result.error = lines.isEmpty() ? QStringLiteral("nothing was read") : lines.join(u'\n');
        }
        return result;
    };
}

// Serves readers that return a value or a status. The value is dropped; whether there is one
// decides, and the status gives the error text.
template<typename Result>
OutsideReadResult fromResult(const Result &result)
{
    return result.hasValue() ? admitted() : failed(result.status().message());
}

// A part file in a part folder, read on its own, validated first when asked.
template<typename Read>
OutsideReader partFile(const char *name, Read read, const char *seed, QStringList sources, bool validate = false)
{
    // Adds the two sources that the part files share, so the callers name just what is particular
    // to their reader.
    sources << QStringLiteral("devicedb/readers/partfilereading.cpp") << QStringLiteral("toolkit/datafilereader.cpp");
    // The seed is read now, while the table is built, not when the reader runs.
    return {QString::fromLatin1(name), sources, OutsideDocumentKind::DataFile, corpusDocument(seed), 0,
            recorded([read, validate](const QDir &folder, const QByteArray &document) {
                // The reader gets the path and the validation flag; the flag is captured, so the
                // same reader can stand in the table twice, as the pins reader does.
                return fromResult(read(place(folder, QStringLiteral("part.zvdata"), document), validate));
            })};
}

OutsideReadResult readHobtoView(const QDir &folder, const QByteArray &document, bool validate)
{
    place(folder, QStringLiteral("hobto/view.xml"), document);
    devicedb::viewhobto::ZvHobtoView view(folder.filePath(QStringLiteral("hobto")), nullptr, validate);
    return view.cores() ? admitted() : failed({});
}

OutsideReadResult readModuleView(const QDir &folder, const QByteArray &document)
{
    place(folder, QStringLiteral("module/view.xml"), document);
    // Built without validation. As with the other view, the outcome shows in the result: a view
    // without components counts as not read, even if the document was well formed.
    devicedb::viewmodule::ZvModuleView view(folder.filePath(QStringLiteral("module")), nullptr, false);
    return view.components().isEmpty() ? failed({}) : admitted();
}

OutsideReadResult readStudioView(const QDir &folder, const QByteArray &document)
{
    // The view file lies in a subfolder of the part, because the reader is given both folders: the
    // one with the view and the part's own.
    place(folder, QStringLiteral("part/studio/view.xml"), document);
    devicedb::viewstudio::ZvStudioViewData data;
    devicedb::viewstudio::readStudioViewFile(folder.filePath(QStringLiteral("part/studio")),
                                             folder.filePath(QStringLiteral("part")), data);
    // The reader fills a structure and returns no verdict here, so the parameters section stands
    // for success. A document without that section counts as failed.
    return data.parametersSection ? admitted() : failed({});
}

OutsideReadResult readInfoXml(const QDir &folder, const QByteArray &document)
{
    // Placed as it would lie in a library, below devices and the part's folder, but the reader is
    // given the path of the file itself.
    const QString path = place(folder, QStringLiteral("devices/PART/info.xml"), document);
    return devicedb::ZvDcCatalog::readInfoXml(path) ? admitted() : failed({});
}

OutsideReadResult readCustomData(const QDir &folder, const QByteArray &document)
{
    devicedb::ZvCustomData custom;
    custom.readCustomDataFiles({place(folder, QStringLiteral("custom.xml"), document)});
    // Either values or lists are enough. Just a document that yields neither counts as not read.
    return custom.values.isEmpty() && custom.lists.isEmpty() ? failed({}) : admitted();
}

OutsideReadResult readDeviceSupportXml(const QDir &folder, const QByteArray &document)
{
    // The folder name "library" doubles as the sign of failure below: a document that gives
    // exactly that name is counted as not read.
    place(folder, QStringLiteral("library/devicesupport.xml"), document);
    const QDir library(folder.filePath(QStringLiteral("library")));
    // The folder's name stands in for a name the file does not give.
    return norda::config_toolkit::readDeviceSupportXml(library) != library.dirName() ? admitted() : failed({});
}

OutsideReadResult readVersionXml(const QDir &folder, const QByteArray &document)
{
    place(folder, QStringLiteral("library/version.xml"), document);
    return fromResult(norda::config_toolkit::readVersionXml(QDir(folder.filePath(QStringLiteral("library")))));
}

OutsideReadResult readDesignHints(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("design/design.norda"), document);
    // The hints themselves are the sign of success, so a valid design that names no library counts
    // as failed here.
    return queryapi::DevicePathsOverrider::readDesignLibraryHints(path).isEmpty() ? failed({}) : admitted();
}

OutsideReadResult readDeviceChangeDesign(const QDir &folder, const QByteArray &document)
{
    // Filled by the reader when it returns no devices, so this entry hands on the reader's own
    // reason and does not need the log.
    QString problem;
    const auto devices = varentek::lvx::lvxqueryapi::readDesignDevices(
        place(folder, QStringLiteral("design/design.norda"), document), problem);
    return devices ? admitted() : failed(problem);
}

OutsideReadResult readStandInDesign(const QDir &folder, const QByteArray &document)
{
    const auto design =
        lvx::standin::design_xml::readFile(place(folder, QStringLiteral("design/design.norda"), document));
    // The result carries its own error text, which is passed on as it is.
    return design.ok() ? admitted() : failed(design.error());
}

OutsideReadResult readAssetVersion(const QDir &folder, const QByteArray &document)
{
    queryapi::Version version;
    QString error;
    // The version that was read is not looked at; the return value alone decides, and the error
    // text comes from the reader.
    if (queryapi::readAssetVersionXml(place(folder, QStringLiteral("asset/version.xml"), document), version, error))
        return admitted();
    return failed(error);
}

queryapi::Logger &manifestLogger()
{
    // Made on first use and kept until the program ends, so the manifest parsers and the tool and
    // pack scanners can share it without caring about its lifetime.
    static queryapi::Logger logger;
    return logger;
}

// The address a manifest is said to come from. The parsers get the document's content next to it,
// so the sample does not have to exist there.
const QUrl manifestUrl(QStringLiteral("https://example.com/manifests/manifest.xml"));

// Works for any parser with parse and errors. A failed parse gives its errors one per line; if it
// recorded none the text is empty, and recorded falls back to the log.
template<typename Parser>
OutsideReadResult parsed(Parser &parser)
{
    if (parser.parse())
        return admitted();
    QStringList errors;
    for (const queryapi::QueryAPIError &error : parser.errors())
        errors << QString::fromUtf8(error.what());
    return failed(errors.join(u'\n'));
}

OutsideReadResult readSuperManifest(const QDir &folder, const QByteArray &document)
{
    // The document is turned into text first, so bytes that are not valid UTF-8 reach this parser
    // as replacement characters. The item manifest parser is given the raw bytes instead.
    queryapi::SuperManParser parser(manifestLogger(), folder, QString::fromUtf8(document), manifestUrl);
    return parsed(parser);
}

OutsideReadResult readSdkListManifest(const QDir &, const QByteArray &document)
{
    queryapi::SdkListManifestParser parser(manifestLogger(), QString::fromUtf8(document), manifestUrl);
    return parsed(parser);
}

// The manifest parsed, and what building the database reads of each item
// beside its fields: the board-support generations its capabilities name.
OutsideReadResult readItemManifest(const QDir &, const QByteArray &document)
{
    const queryapi::ManifestSource source{QStringLiteral("system"), queryapi::ManifestSource::System};
    queryapi::ManifestParser parser(manifestLogger(), manifestUrl, document, 1, {}, source, queryapi::onlineMode,
                                    nullptr);
    const OutsideReadResult result = parsed(parser);
    // Runs whatever the parse said, over the groups the parser holds. The generations are not
    // kept: the call is made for the work it does, and a throw from it fails the read through
    // recorded.
    for (const queryapi::ManifestGroupPtr &group : parser.groups()) {
        for (const queryapi::ManifestItemPtr &item : group->items())
            item->capabilityGenerations();
    }
    return result;
}

OutsideReadResult checkParameterizedPicture(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("images/picture.svg"), document);
    // The value given for w fills the variable in the sample: width="&w;" becomes width="30". An
    // empty list of issues means the picture was accepted; otherwise the first issue gives the
    // error text.
    const QList<paramview::LvxImageCheckIssue> issues =
        paramview::checkParameterizedImage(path, {{QStringLiteral("w"), QStringLiteral("30")}}, QStringLiteral("cost"));
    return issues.isEmpty() ? admitted() : failed(issues.first().message);
}

OutsideReadResult drawParameterizedPicture(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("images/picture.svg"), document);
    // Takes the same picture and the same variable as the check above, but through the widget that
    // draws it. The renderer's validity tells whether a picture came out.
    const paramview::LvxSvgWidget widget(path, {{QStringLiteral("w"), QStringLiteral("30")}});
    return widget.renderer()->isValid() ? admitted() : failed({});
}

OutsideReadResult drawPicture(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("images/picture.svg"), document);
    // The widget reports no error, so its natural size is the test: an empty size means it holds
    // no picture.
    const paramview::LvxParamImageWidget widget(path);
    return widget.naturalSize().isEmpty() ? failed({}) : admitted();
}

// A template reader's document is its description, put beside the entry's
// list, or else a file list, put beside the sample description (which names
// it): a description is a JSON object, a list is anything else.
QString placeTemplate(const QDir &folder, const QByteArray &document)
{
    // Leading white space is skipped before the kind is decided. The cast to uchar keeps bytes
    // above 127 from turning into negative characters.
    qsizetype first = 0;
    while (first < document.size() && QChar::isSpace(uchar(document.at(first))))
        ++first;
    // "  {...}" stops at index 2 on a brace and is a description; "src/a.c" is a list. An empty or
    // blank document is a list as well, and testing that first keeps at() from reading past the
    // end.
    const bool isList = first == document.size() || document.at(first) != '{';
    // Both files are written in either case, because the sample description names files.list: one
    // of them is the document, the other a valid partner.
    place(folder, QStringLiteral("template/files.list"), isList ? document : templateFileList());
    return place(folder, QStringLiteral("template/props.json"), isList ? templateDescriptionSample : document);
}

// The description as board creation reads it, evaluated for a device.
OutsideReadResult readTemplateDescription(const QDir &folder, const QByteArray &document)
{
    // The returned path is the description's in both cases, so a document that is a list is
    // reached through the sample description that names it.
    const QString path = placeTemplate(folder, document);
    const norda::config_toolkit::TemplateJson description(path);
    // The sample's tree asks for CORE and has a branch for CM4, so this device leads to the leaf
    // that names files.list. The result is dropped; a failure shows as an exception, which
    // recorded catches.
    description.evaluateTemplateForDevice({{QStringLiteral("CORE"), QStringLiteral("CM4")}});
    return admitted();
}

// The description as the query library's board model loads it from a cloned
// application, and its leaf evaluated for a device.
OutsideReadResult readQueryTemplateDescription(const QDir &folder, const QByteArray &document)
{
    const QString path = placeTemplate(folder, document);
    // Declared before the model that is given its address, so it is destroyed after the model.
    queryapi::QueryAPIErrorList errors;
    queryapi::BSPDataModel model(&errors, nullptr);
    // The model takes the folder, while the description below takes the file. When the model
    // refuses, its first error is the text, or the log if it recorded none.
    if (!model.configureTemplate(QString(), folder.filePath(QStringLiteral("template")), QString(), {}))
        return failed(errors.isEmpty() ? QString() : QString::fromUtf8(errors.first().what()));
    const queryapi::TemplateJson description(path);
    // Evaluated apart from the model, with the same device as in readTemplateDescription, so both
    // template readers are led to the same leaf.
    description.evaluate({{QStringLiteral("CORE"), QStringLiteral("CM4")}});
    return admitted();
}

// Takes an empty list as admitted and otherwise fails with the first error. It judges by the list
// alone, so a refusal that recorded nothing has to be told apart before calling it.
OutsideReadResult firstError(const queryapi::QueryAPIErrorList &errors)
{
    return errors.isEmpty() ? admitted() : failed(QString::fromUtf8(errors.first().what()));
}

OutsideReadResult readBoardProps(const QDir &folder, const QByteArray &document)
{
    queryapi::QueryAPIErrorList errors;
    queryapi::BspJson json(&errors);
    // A refusal without a recorded error is handled here, because firstError would take the empty
    // list as admitted.
    if (!json.read(place(folder, QStringLiteral("board/props.json"), document)))
        return errors.isEmpty() ? failed({}) : firstError(errors);
    // A read that returned true can still have recorded an error, and then counts as failed.
    return firstError(errors);
}

OutsideReadResult readToolProps(const QDir &folder, const QByteArray &document)
{
    place(folder, QStringLiteral("tool/bin/run"), "#!/bin/sh\n");
    const QString path = place(folder, QStringLiteral("tool/props.json"), document);
    queryapi::QueryAPIErrorList errors;
    // Each read gets a new, empty tool database, so tools from an earlier document cannot affect
    // this one.
    queryapi::ToolScanner scanner(manifestLogger(), errors, std::make_shared<queryapi::ToolDb>(), QString());
    QList<std::shared_ptr<queryapi::Tool>> tools;
    return scanner.processTool(path, queryapi::ToolOrigin{}, tools) ? admitted() : firstError(errors);
}

OutsideReadResult readPackRegistry(const QDir &folder, const QByteArray &document)
{
    // The folder that the sample's "path" names is made before the scan, so the registry entry
    // points to something that exists.
    QDir().mkpath(folder.filePath(QStringLiteral("registry/pack")));
    place(folder, QStringLiteral("registry/pack.json"), document);
    queryapi::QueryAPIErrorList errors;
    auto packs = std::make_shared<queryapi::LumivexPackDb>();
    QStringList toolsRoots;
    queryapi::PackScanner scanner(manifestLogger(), errors, packs, toolsRoots);
    scanner.scan(QDir(folder.filePath(QStringLiteral("registry"))), nullptr);
    // The scan returns nothing that is used here; a pack in the new database is the sign that the
    // registry file was read.
    return packs->packs().isEmpty() ? firstError(errors) : admitted();
}

OutsideReadResult readAssetProps(const QDir &folder, const QByteArray &document)
{
    place(folder, QStringLiteral("asset/props.json"), document);
    queryapi::QueryAPIErrorList errors;
    // The asset is made from the folder, which holds nothing but the props file, so what comes
    // back depends on that document.
    const auto asset = queryapi::makeAssetInstance(errors, QDir(folder.filePath(QStringLiteral("asset"))));
    return asset ? admitted() : firstError(errors);
}

OutsideReadResult readLibraryProps(const QDir &folder, const QByteArray &document)
{
    // The version file is the same for every read. Only props.json changes with the document, so a
    // difference in the result comes from there.
    place(folder, QStringLiteral("library/version.xml"), "<version>1.2.0.345</version>\n");
    place(folder, QStringLiteral("library/props.json"), document);
    return fromResult(norda::config_toolkit::describeByPropsJson(QDir(folder.filePath(QStringLiteral("library")))));
}

OutsideReadResult readToolVersionProps(const QDir &folder, const QByteArray &document)
{
    place(folder, QStringLiteral("tool/props.json"), document);
    const auto version = norda::config_toolkit::readToolVersion(folder.filePath(QStringLiteral("tool")));
    // Having a value is not enough: a version equal to the default one also counts as none. The
    // fixed text stands in for a reason, since the check itself has none to give.
    return version.hasValue() && version.value() != norda::config_toolkit::ZvVersion{} ? admitted() : failed(QStringLiteral("no version"));
}

OutsideReadResult classifyLibraryProps(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("library/props.json"), document);
    queryapi::QueryAPIErrorList errors;
    const auto kind = queryapi::DevicePathsOverrider::classifyLibraryFile(path, errors);
    // Whatever kind the file is classified as counts as read; InvalidFile alone leads to the
    // recorded error.
    return kind == queryapi::DevicePathsOverrider::InvalidFile ? firstError(errors) : admitted();
}

OutsideReadResult readDevicedbIndex(const QDir &folder, const QByteArray &document)
{
    // The devices folder is made but left empty, so the parts can only come from the index in
    // props.json one level above it.
    QDir().mkpath(folder.filePath(QStringLiteral("lib/devices")));
    place(folder, QStringLiteral("lib/props.json"), document);
    devicedb::ZvDcCatalog catalog({}, {QDir(folder.filePath(QStringLiteral("lib/devices")))}, {}, {});
    // Asks for the index directly, since building the catalog object gives no verdict. No entries
    // means the file was not taken.
    return catalog.ensureIndex().empty() ? failed({}) : admitted();
}

// A project's file of its own id, which a cloned application brings along.
OutsideReadResult readProjectInfo(const QDir &folder, const QByteArray &document)
{
    place(folder, QStringLiteral("project/project_info.json"), document);
    const queryapi::ProjectInfo project(nullptr, QDir(folder.filePath(QStringLiteral("project"))), 1, false);
    // Compares with the id in the sample, so a document is admitted just when that id was read
    // from it. A well-formed file with another id counts as failed.
    return project.projectId() == QLatin1String("{0b4a1e52-2f0c-4c59-9d43-5a1f0e9c7d21}") ? admitted() : failed({});
}

OutsideReadResult readCapabilities(const QDir &, const QByteArray &document)
{
    queryapi::QueryAPIErrorList errors;
    // The file name is passed along with the content; nothing is placed on disk for this reader,
    // and the folder is not used.
    const auto definitions =
        queryapi::parseCapabilitiesManifest(document, QStringLiteral("capabilities.json"), errors);
    return definitions.isEmpty() ? firstError(errors) : admitted();
}

// A tool's help page, read whole as text.
const QByteArray helpPageSample = "Usage: lvx-tool [options] <design>\r\n\r\n  --help  Shows this page.\r\n";

OutsideReadResult readHelpPage(const QDir &folder, const QByteArray &document)
{
    place(folder, QStringLiteral("help.txt"), document);
    const QString text = queryapi::readTextFile(folder.filePath(QStringLiteral("help.txt")));
    // An empty text counts as not read, so an empty document fails here although the file exists.
    return text.isEmpty() ? failed(QStringLiteral("no text read")) : admitted();
}

// A description of a board with a link and an icon, as manifests carry.
const QByteArray richTextSample =
    R"(<p>A <b>board</b> with an <img src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAYAAACp8Z5+)"
    R"(AAAAFUlEQVQImWP8z8DwnwEJMDGgAcICAIPRAgYB10WCAAAAAElFTkSuQmCC"> icon, )"
    R"(<span title="more">notes</span> and a <a href="https://example.com/guide">guide</a>.</p>)";

// Lays rich text out and paints it as a tool tip's label does.
void paintAsLabel(const QString &text)
{
    QLabel label;
    // The label decides by itself whether the text is rich or plain, so what the rebuild returned
    // is shown the way its content asks for.
    label.setTextFormat(Qt::AutoText);
    label.setText(text);
    label.adjustSize();
    // Renders the label into a pixmap without showing a window. The picture is dropped; laying out
    // and painting are what the call is for.
    label.grab();
}

// The window of a label that grows to its rich text, as a message box's does
// (or a tool tip's, where the application did not bound it): `document`
// laid out at a label's wrapping width, and a backing store as large as it
// lays out, filled. A length the rebuild left unbounded costs these pixels,
// which the label above, bounded to the screen, does not show.
void fillWindowOf(QTextDocument &document)
{
    // QLabel wraps rich text at eighty average letters.
    document.setTextWidth(QFontMetrics(document.defaultFont()).averageCharWidth() * 80);
    // As large as the laid-out document, at four bytes a pixel: 800 by 600 takes 1,920,000 bytes.
    // A size for which no image can be made gives a null one, and filling that does nothing.
    QImage backingStore(document.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // Writes each pixel, so the memory is really used and not merely reserved.
    backingStore.fill(Qt::white);
}

// A description as a tool tip shows it: rebuilt, laid out and painted by a
// label, in a window that grows to it, and the tool tip of each character
// shown as resting the mouse on it shows it.
OutsideReadResult showRichText(const QDir &, const QByteArray &document)
{
    // The text is rebuilt once, and the label and the window below both work on the rebuilt form,
    // never on the document itself.
    const QString shown =
        varentek::lvx::shared_toolkit::rebuiltOutsideRichText(QString::fromUtf8(document), Qt::RichText);
    paintAsLabel(shown);
    QTextDocument read;
    read.setHtml(shown);
    fillWindowOf(read);
    // Tool tips belong to the character format of a fragment, so each block is walked fragment by
    // fragment. The title "more" on the word "notes" in the sample is the kind of text this is
    // after.
    for (QTextBlock block = read.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (const QString tip = it.fragment().charFormat().toolTip(); !tip.isEmpty())
                paintAsLabel(tip);
        }
    }
    // Nothing here refuses a document; an exception on the way is what would make the read fail.
    return admitted();
}

// The tool tip shown now, painted and hidden.
void paintShownToolTip()
{
    // Qt's tool tip is a private top-level widget that cannot be named as a type, so it is found
    // by its class name among the visible windows.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            widget->grab();
    }
    QToolTip::hideText();
}

// A board's description in the board pane.
void showOnBoardPane(const QString &description)
{
    namespace toolkit = varentek::lvx::shared_toolkit;
    toolkit::BoardSelectionWidget pane;
    toolkit::BoardSelectionConfig config;
    // A database with a single kit of one version, which carries the description. The name KIT is
    // what the row is looked up by below.
    config.manifestDb = makeKitDb({{kitGroup("kit", "KIT", "Kits").withDescription(description), {kitVersion("release-v1.0.0")}}});
    pane.configure(config);
    pane.resize(1000, 500);
    pane.show();
    // Waits until the window is exposed, so that selecting and painting below work on a pane that
    // is laid out.
    waitForWindowExposed(&pane);
    auto *tree = pane.findChild<QTreeWidget *>(QStringLiteral("treeBoards"));
    // Searches recursively, so the row is found even if it sits under a category. Selecting it
    // makes the pane show its description.
    const auto rows = tree->findItems(QStringLiteral("KIT"), Qt::MatchExactly | Qt::MatchRecursive, 0);
    if (!rows.isEmpty())
        tree->setCurrentItem(rows.first());
    // Paints the pane with the description in it. Should the row not be found, the pane is painted
    // without a selection.
    pane.grab();
}

// A parameter's description as its row's tool tip, as resting the mouse on
// the row shows it.
void showAsParameterTip(const QString &description)
{
    // The id "s" is the handle by which the row is found again after the parameters are shown; the
    // description is the part under test.
    lvxtest::paramview::ParamSpec spec = lvxtest::paramview::stringParam("s", "v");
    spec.desc = description;
    paramview::ZvParamViewWidget view;
    // The description travels the normal way, as a field of a parameter given to the view, so the
    // view's own code makes the tool tip.
    view.showParameters("dev", "item", "Item", true, {spec.build()}, false);
    view.resize(600, 300);
    view.show();
    waitForWindowExposed(&view);
    if (QTreeWidgetItem *row = view.findItem("s")) {
        QTreeWidget *tree = row->treeWidget();
        // Works in the viewport's coordinates, where the rows are drawn: 10 pixels into the first
        // column, at half the row's height. With the column at 0 and a row 20 high starting at 40,
        // the mouse rests at (10, 49).
        hoverAt(tree->viewport(), QPoint(tree->columnViewportPosition(0) + 10, tree->visualItemRect(row).center().y()));
        paintShownToolTip();
    }
}

// A message on the status line, and its tool tip, which holds the whole
// message where the line shows a part.
void showOnStatusLine(const QString &text)
{
    namespace toolkit = varentek::lvx::shared_toolkit;
    toolkit::StatusLabel status;
    // The message keeps a log text of its own; the description goes in as the display text, so the
    // two can be told apart.
    queryapi::QueryAPIError message(queryapi::LoggingLevels::INFO, QStringLiteral("log text"));
    message.setDisplayText(text);
    // Wide, so that the line lays out much of a long message before it has to cut it.
    status.resize(2000, 30);
    status.addMessage(message);
    status.show();
    waitForWindowExposed(&status);
    status.grab();
    // The tool tip is asked for on the label inside the status line, not on the line itself.
    if (auto *label = status.findChild<QLabel *>()) {
        hoverAt(label, label->rect().center());
        paintShownToolTip();
    }
}

// A description on the surfaces that lay out most of it, each a reader of
// its own: the board pane, a parameter row's tool tip and the status line
// with its tool tip.
template<void (*show)(const QString &)>
OutsideReadResult showRichTextOn(const QDir &, const QByteArray &document)
{
    // The surface is a template argument, so each one yields a plain function with the signature
    // the table expects, and no capture is needed.
    show(QString::fromUtf8(document));
    return admitted();
}

// A small raster picture a parameter shows.
QByteArray rasterPictureSample()
{
    // The colour is #3070b0, the blue of the SVG samples: 0x30 is 48, 0x70 is 112 and 0xb0 is 176.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(48, 112, 176));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The format is named, because a buffer has no file name whose ending could tell it.
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot write the raster picture sample");
    return png;
}

OutsideReadResult drawRasterPicture(const QDir &folder, const QByteArray &document)
{
    // Uses the same widget as drawPicture and the same test of its size; the file name and the
    // sample make it a raster picture.
    const QString path = place(folder, QStringLiteral("images/picture.png"), document);
    const paramview::LvxParamImageWidget widget(path);
    return widget.naturalSize().isEmpty() ? failed({}) : admitted();
}

// The SVG widget draws raster pictures only embedded in a picture.
OutsideReadResult drawEmbeddedRasterPicture(const QDir &folder, const QByteArray &document)
{
    // Null when the bytes are not of a known raster format. The address below then says png, so
    // that such a document still reaches the widget.
    const char *format = queryapi::outsideRasterFormat(document);
    // Base64 makes the document a third larger: 300 bytes become 400 characters. The neighbouring
    // literals are joined by the compiler before the additions run.
    const QByteArray picture = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                               R"(width="40" height="20"><image width="40" height="20" xlink:href="data:image/)"
                               + QByteArray(format ? format : "png") + ";base64," + document.toBase64()
                               + R"("/></svg>)";
    // From here on it is an ordinary picture, so it is stored and judged as one: the verdict is
    // the renderer's on the outer picture.
    return drawParameterizedPicture(folder, picture);
}

// Makes a table row for readers that are not part files. It wraps the function in recorded, so the
// read functions are passed in bare. The cap stays 0 unless the caller names one, as the rows with
// a cap from readcaps do.
OutsideReader entry(const char *name, QStringList sources, OutsideDocumentKind kind, QByteArray sample,
                    ReadFunction read, qint64 sizeCap = 0)
{
    return {QString::fromLatin1(name), std::move(sources), kind, std::move(sample), sizeCap, recorded(std::move(read))};
}

// Lists the readers one row each. Seeds are loaded and the raster sample is drawn while the list
// is built, so a failure there throws from here. A reader appears twice where it is to run both
// with and without validation, with the same seed. The sources of a row name the files that do its
// reading, so they have to follow when that code moves.
std::vector<OutsideReader> makeReaders()
{
    using namespace devicedb;
    using namespace devicedb::viewhobto;
    using namespace devicedb::viewstudio;
    using Kind = OutsideDocumentKind;
    // Several part readers also rely on this source, so it is named once and put into each of
    // their rows.
    const QString signal = QStringLiteral("devicedb/readers/hwsignal.cpp");
    return {
        partFile("amuxbus", readAmuxBusFile, "part_file/amuxbus-read.bin",
                 {QStringLiteral("devicedb/readers/amuxbusreader.cpp"), signal}),
        partFile("clocks", readClockLayoutFile, "part_file/clocks-read.bin",
                 {QStringLiteral("devicedb/readers/clocklayoutreader.cpp"), signal}),
        partFile("connections", readConnectionsFile, "part_file/connections-read.bin",
                 {QStringLiteral("devicedb/readers/connectionsreader.cpp"), QStringLiteral("toolkit/xmlutils.cpp")}),
        partFile("dsis", readDsiLayoutFile, "part_file/dsis-read.bin",
                 {QStringLiteral("devicedb/readers/dsilayoutreader.cpp"), signal}),
        partFile("features", readDeviceFeaturesFile, "part_file/features-read.bin",
                 {QStringLiteral("devicedb/readers/featuresreader.cpp")}),
        partFile("interrupts", readInterruptLayoutFile, "part_file/interrupts-read.bin",
                 {QStringLiteral("devicedb/readers/interruptsreader.cpp"), signal}),
        partFile("ipblocks", readIpBlocksFile, "part_file/ipblocks-read.bin",
                 {QStringLiteral("devicedb/readers/ipblocksreader.cpp")}),
        partFile("ipconnectivity", readIpConnectivityFile, "part_file/ipconnectivity-read.bin",
                 {QStringLiteral("devicedb/readers/ipconnectivityreader.cpp")}),
        partFile("memoryprotection", readMemoryProtectionFile, "part_file/memoryprotection-read.bin",
                 {QStringLiteral("devicedb/readers/memoryprotectionreader.cpp"),
                  QStringLiteral("devicedb/readers/memoryattributes.cpp")}),
        partFile("modulepackage", readModulePackageFile, "part_file/modulepackage-read.bin",
                 {QStringLiteral("devicedb/readers/modulepackagereader.cpp"), signal}),
        partFile("mpclocations", readMpcLocationsFile, "part_file/mpclocations-read.bin",
                 {QStringLiteral("devicedb/readers/mpclocationsreader.cpp"),
                  QStringLiteral("devicedb/readers/memoryattributes.cpp")}),
        partFile("pins", readPinsFile, "part_file/pins-read.bin",
                 {QStringLiteral("devicedb/readers/pinsreader.cpp"), signal}),
        partFile("triggers", readTriggerLayoutFile, "part_file/triggers-read.bin",
                 {QStringLiteral("devicedb/readers/triggerlayoutreader.cpp"), signal}),
        partFile("woundings", readChipResourceWoundingsFile, "part_file/woundings-read.bin",
                 {QStringLiteral("devicedb/readers/woundingsreader.cpp")}),
        partFile("memories", memory::readMemoriesFile, "memories_file/golden-read.bin",
                 {QStringLiteral("devicedb/views/memories.cpp"), QStringLiteral("devicedb/readers/memoryrecords.cpp"),
                  QStringLiteral("devicedb/readers/memorycapability.cpp"),
                  QStringLiteral("devicedb/readers/memoryattributes.cpp")}),
        // Validation against the schemas through Xerces, before the reader.
        partFile("pins_validated", readPinsFile, "part_file/pins-read.bin",
                 {QStringLiteral("devicedb/readers/pinsreader.cpp"), QStringLiteral("toolkit/xmlschemaset.cpp"),
                  QStringLiteral("toolkit/xmlutils.cpp")},
                 true),
        entry("hobto_view",
              {QStringLiteral("devicedb/views/hobtoview.cpp"), QStringLiteral("devicedb/views/viewxmlfile.cpp"),
               QStringLiteral("toolkit/xmlutils.cpp")},
              Kind::DataXml, corpusDocument("hobto_view/files-v2-read.bin"),
              [](const QDir &folder, const QByteArray &document) { return readHobtoView(folder, document, false); }),
        entry("hobto_view_validated",
              {QStringLiteral("devicedb/views/hobtoview.cpp"), QStringLiteral("devicedb/views/viewxmlfile.cpp"),
               QStringLiteral("toolkit/xmlschemaset.cpp")},
              Kind::DataXml, corpusDocument("hobto_view/files-v2-read.bin"),
              [](const QDir &folder, const QByteArray &document) { return readHobtoView(folder, document, true); }),
        entry("module_view", {QStringLiteral("devicedb/views/moduleview.cpp")}, Kind::DataXml,
              corpusDocument("module_view/module-read.bin"), readModuleView),
        entry("studio_view",
              {QStringLiteral("devicedb/views/studioviewfile.cpp"),
               QStringLiteral("devicedb/views/studioprofiles.cpp")},
              Kind::DataXml, corpusDocument("studio_view/sections.xml"), readStudioView),
        entry("info_xml", {QStringLiteral("devicedb/catalog/dccatalogindex.cpp")}, Kind::DataXml,
              corpusDocument("info_xml/part.xml"), readInfoXml),
        entry("custom_data", {QStringLiteral("devicedb/catalog/customdata.cpp")}, Kind::DataFile,
              corpusDocument("custom_data/nested.xml"), readCustomData),
        entry("devicesupport_xml", {QStringLiteral("foundation/librarydescription.cpp")}, Kind::DataXml,
              corpusDocument("library_folder/devicesupport.bin"), readDeviceSupportXml),
        entry("library_version_xml", {QStringLiteral("foundation/versionfiles.cpp")}, Kind::DataXml,
              corpusDocument("library_folder/version.bin"), readVersionXml),
        entry("design_library_hints", {QStringLiteral("queryapi/environment/devicepathsoverrider.cpp")},
              Kind::DataXml, corpusDocument("library_folder/design-hints.bin"), readDesignHints),
        entry("device_change_design", {QStringLiteral("queryapi/bsp/bspdevicechange.cpp")}, Kind::DataXml,
              standInDesignSample, readDeviceChangeDesign),
        entry("standin_design", {QStringLiteral("tools/tesserad/designxml.cpp")}, Kind::DataXml, standInDesignSample,
              readStandInDesign),
        entry("asset_version_xml", {QStringLiteral("queryapi/assets/assetversionfile.cpp")}, Kind::DataXml,
              corpusDocument("asset_version/xml.bin"), readAssetVersion, queryapi::readcaps::versionText),
        entry("super_manifest",
              {QStringLiteral("queryapi/manifests/supermanparser.cpp"),
               QStringLiteral("queryapi/manifests/manifestparserbase.cpp")},
              Kind::Manifest, corpusDocument("manifest_xml/super-manifest.xml"), readSuperManifest),
        entry("sdk_list_manifest",
              {QStringLiteral("queryapi/manifests/sdklistmanifestparser.cpp"),
               QStringLiteral("queryapi/manifests/manifestparserbase.cpp")},
              Kind::Manifest, corpusDocument("manifest_xml/sdk-list.xml"), readSdkListManifest),
        entry("item_manifest",
              {QStringLiteral("queryapi/manifests/manifestparser.cpp"),
               QStringLiteral("queryapi/manifests/manifestparserbase.cpp")},
              Kind::Manifest, itemManifestSample, readItemManifest),
        entry("parameterized_picture_check", {QStringLiteral("gui/paramview/parameterizedsvg.cpp")}, Kind::Picture,
              parameterizedPictureSample, checkParameterizedPicture),
        entry("parameterized_picture_widget",
              {QStringLiteral("gui/paramview/svgwidget.cpp"), QStringLiteral("gui/paramview/parameterizedsvg.cpp")},
              Kind::Picture, parameterizedPictureSample, drawParameterizedPicture),
        entry("picture_widget",
              {QStringLiteral("gui/paramview/paramimagewidgets.cpp"),
               QStringLiteral("gui/paramview/outsidepicture.cpp")},
              Kind::Picture, pictureSample, drawPicture),
        entry("template_description",
              {QStringLiteral("bsp/templatejson.cpp"), QStringLiteral("queryapi/bsp/templatefilelist.cpp")},
              Kind::TemplateJson, templateDescriptionSample, readTemplateDescription),
        entry("query_template_description",
              {QStringLiteral("queryapi/bsp/bsptemplatejson.cpp"), QStringLiteral("queryapi/bsp/bspmodeltemplates.cpp"),
               QStringLiteral("queryapi/bsp/templatefilelist.cpp")},
              Kind::TemplateJson, templateDescriptionSample, readQueryTemplateDescription),
        entry("board_props", {QStringLiteral("queryapi/bsp/bspjson.cpp")}, Kind::Json, propsJsonSample,
              readBoardProps, queryapi::readcaps::propsJson),
        entry("tool_props", {QStringLiteral("queryapi/tools/toolpropsreader.cpp")}, Kind::Json, toolPropsSample,
              readToolProps, queryapi::readcaps::propsJson),
        entry("pack_registry", {QStringLiteral("queryapi/tools/packscanner.cpp")}, Kind::Json, packRegistrySample,
              readPackRegistry, queryapi::readcaps::propsJson),
        entry("asset_props", {QStringLiteral("queryapi/tools/assetinstance.cpp")}, Kind::Json, propsJsonSample,
              readAssetProps, queryapi::readcaps::propsJson),
        entry("library_props", {QStringLiteral("foundation/librarydescription.cpp")}, Kind::Json, propsJsonSample,
              readLibraryProps, queryapi::readcaps::propsJson),
        entry("tool_version_props", {QStringLiteral("foundation/versionfiles.cpp")}, Kind::Json, propsJsonSample,
              readToolVersionProps, queryapi::readcaps::propsJson),
        entry("library_props_kind", {QStringLiteral("queryapi/environment/devicepathsoverrider.cpp")}, Kind::Json,
              propsJsonSample, classifyLibraryProps, queryapi::readcaps::propsJson),
        entry("devicedb_index", {QStringLiteral("devicedb/catalog/dccatalogindex.cpp")}, Kind::Json,
              devicedbIndexSample, readDevicedbIndex, queryapi::readcaps::propsJson),
        entry("capabilities_manifest",
              {QStringLiteral("queryapi/manifests/capabilitiesmanifest.cpp"),
               QStringLiteral("queryapi/manifests/jsonmanifestfindings.cpp")},
              Kind::Json, capabilitiesSample, readCapabilities, queryapi::readcaps::capabilitiesManifest),
        entry("project_info", {QStringLiteral("queryapi/jsonhelpers.cpp"), QStringLiteral("queryapi/app/projectinfo.cpp")},
              Kind::Json, projectInfoSample, readProjectInfo, queryapi::readcaps::propsJson),
        entry("text_file", {QStringLiteral("queryapi/filehelpers.cpp")}, Kind::Text, helpPageSample, readHelpPage,
              queryapi::readcaps::plainText),
        entry("rich_text_tool_tip", {QStringLiteral("toolkit/widgets/richtextresources.cpp")}, Kind::RichText,
              richTextSample, showRichText),
        entry("rich_text_board_pane",
              {QStringLiteral("toolkit/widgets/richtextsubset.cpp"), QStringLiteral("toolkit/widgets/boardselectionwidgetselection.cpp")},
              Kind::RichText, richTextSample, showRichTextOn<showOnBoardPane>),
        entry("rich_text_parameter_tip",
              {QStringLiteral("toolkit/widgets/richtextsubset.cpp"), QStringLiteral("gui/paramview/paramviewwidget.cpp")},
              Kind::RichText, richTextSample, showRichTextOn<showAsParameterTip>),
        entry("rich_text_status_line",
              {QStringLiteral("toolkit/widgets/richtextsubset.cpp"), QStringLiteral("toolkit/widgets/statuslabel.cpp")},
              Kind::RichText, richTextSample, showRichTextOn<showOnStatusLine>),
        entry("raster_picture_widget",
              {QStringLiteral("gui/paramview/paramimagewidgets.cpp"),
               QStringLiteral("gui/paramview/outsidepicture.cpp"), QStringLiteral("queryapi/outsiderasterpicture.cpp")},
              Kind::RasterPicture, rasterPictureSample(), drawRasterPicture),
        entry("embedded_raster_picture_widget",
              {QStringLiteral("gui/paramview/svgwidget.cpp"), QStringLiteral("queryapi/outsidesvgreferences.cpp"),
               QStringLiteral("queryapi/outsiderasterpicture.cpp")},
              Kind::RasterPicture, rasterPictureSample(), drawEmbeddedRasterPicture),
    };
}

} // namespace

// Gives the shared table. The first call switches the development log on and builds the rows;
// later calls return the same vector, so references into it stay good until the program ends.
const std::vector<OutsideReader> &outsideReaders()
{
    // Readers that say why only on the development log say it to the
    // recorder that each read sets up.
    static const bool developmentLogOn = [] {
        // Applies to the whole process and replaces rules set earlier by the same call. It runs
        // before a reader can, since the readers are reached through this function.
        QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
        // The value has no use of its own: it gives the static something to hold, so the rules are
        // set once, on the first call.
        return true;
    }();
    Q_UNUSED(developmentLogOn);
    // If building throws, the static stays unset and the next call tries again from the start.
    static const std::vector<OutsideReader> readers = makeReaders();
    return readers;
}

} // namespace lvxtest

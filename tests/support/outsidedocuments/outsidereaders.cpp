#include "support/outsidedocuments/outsidereaders.h"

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
#include "queryapi/assets/assetversionfile.h"
#include "queryapi/environment/devicepathsoverrider.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestsource.h"
#include "queryapi/manifests/manifestparser.h"
#include "queryapi/manifests/sdklistmanifestparser.h"
#include "queryapi/manifests/supermanparser.h"
#include "queryapi/operatingmode.h"
#include "queryapi/outsiderasterpicture.h"
#include "queryapi/version.h"
#include "queryapi/wholefileread.h"
#include "support/toolkit/messagerecorder.h"
#include "tools/tesserad/designxml.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QSvgRenderer>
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
    QFile file(QDir(QStringLiteral(LVX_FUZZ_CORPUS_DIR)).filePath(QString::fromLatin1(relativePath)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the seed " + file.fileName().toStdString());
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

QString place(const QDir &folder, const QString &relativePath, const QByteArray &document)
{
    const QString path = folder.filePath(relativePath);
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw std::runtime_error("cannot make the folder of " + path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(document) != document.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

OutsideReadResult admitted()
{
    return {true, {}};
}

OutsideReadResult failed(const QString &error)
{
    return {false, error};
}

// Runs a read with Qt's messages caught: a reader that reports its failure
// only on the development log gives that as its error text, and what it
// throws fails it.
ReadFunction recorded(ReadFunction read)
{
    return [read = std::move(read)](const QDir &folder, const QByteArray &document) {
        MessageRecorder recorder;
        OutsideReadResult result;
        try {
            result = read(folder, document);
        } catch (const std::exception &exception) {
            result = failed(QString::fromLocal8Bit(exception.what()));
        }
        if (!result.admitted && result.error.isEmpty()) {
            QStringList lines;
            for (const RecordedMessage &message : recorder.messages())
                lines << message.text;
            result.error = lines.isEmpty() ? QStringLiteral("nothing was read") : lines.join(u'\n');
        }
        return result;
    };
}

template<typename Result>
OutsideReadResult fromResult(const Result &result)
{
    return result.hasValue() ? admitted() : failed(result.status().message());
}

// A part file in a part folder, read on its own, validated first when asked.
template<typename Read>
OutsideReader partFile(const char *name, Read read, const char *seed, QStringList sources, bool validate = false)
{
    sources << QStringLiteral("devicedb/readers/partfilereading.cpp") << QStringLiteral("toolkit/datafilereader.cpp");
    return {QString::fromLatin1(name), sources, OutsideDocumentKind::DataFile, corpusDocument(seed), 0,
            recorded([read, validate](const QDir &folder, const QByteArray &document) {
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
    devicedb::viewmodule::ZvModuleView view(folder.filePath(QStringLiteral("module")), nullptr, false);
    return view.components().isEmpty() ? failed({}) : admitted();
}

OutsideReadResult readStudioView(const QDir &folder, const QByteArray &document)
{
    place(folder, QStringLiteral("part/studio/view.xml"), document);
    devicedb::viewstudio::ZvStudioViewData data;
    devicedb::viewstudio::readStudioViewFile(folder.filePath(QStringLiteral("part/studio")),
                                             folder.filePath(QStringLiteral("part")), data);
    return data.parametersSection ? admitted() : failed({});
}

OutsideReadResult readInfoXml(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("devices/PART/info.xml"), document);
    return devicedb::ZvDcCatalog::readInfoXml(path) ? admitted() : failed({});
}

OutsideReadResult readCustomData(const QDir &folder, const QByteArray &document)
{
    devicedb::ZvCustomData custom;
    custom.readCustomDataFiles({place(folder, QStringLiteral("custom.xml"), document)});
    return custom.values.isEmpty() && custom.lists.isEmpty() ? failed({}) : admitted();
}

OutsideReadResult readDeviceSupportXml(const QDir &folder, const QByteArray &document)
{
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
    return queryapi::DevicePathsOverrider::readDesignLibraryHints(path).isEmpty() ? failed({}) : admitted();
}

OutsideReadResult readStandInDesign(const QDir &folder, const QByteArray &document)
{
    const auto design =
        lvx::standin::design_xml::readFile(place(folder, QStringLiteral("design/design.norda"), document));
    return design.ok() ? admitted() : failed(design.error());
}

OutsideReadResult readAssetVersion(const QDir &folder, const QByteArray &document)
{
    queryapi::Version version;
    QString error;
    if (queryapi::readAssetVersionXml(place(folder, QStringLiteral("asset/version.xml"), document), version, error))
        return admitted();
    return failed(error);
}

queryapi::Logger &manifestLogger()
{
    static queryapi::Logger logger;
    return logger;
}

const QUrl manifestUrl(QStringLiteral("https://example.com/manifests/manifest.xml"));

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
    queryapi::SuperManParser parser(manifestLogger(), folder, QString::fromUtf8(document), manifestUrl);
    return parsed(parser);
}

OutsideReadResult readSdkListManifest(const QDir &, const QByteArray &document)
{
    queryapi::SdkListManifestParser parser(manifestLogger(), QString::fromUtf8(document), manifestUrl);
    return parsed(parser);
}

OutsideReadResult readItemManifest(const QDir &, const QByteArray &document)
{
    const queryapi::ManifestSource source{QStringLiteral("system"), queryapi::ManifestSource::System};
    queryapi::ManifestParser parser(manifestLogger(), manifestUrl, document, 1, {}, source, queryapi::onlineMode,
                                    nullptr);
    return parsed(parser);
}

OutsideReadResult checkParameterizedPicture(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("images/picture.svg"), document);
    const QList<paramview::LvxImageCheckIssue> issues =
        paramview::checkParameterizedImage(path, {{QStringLiteral("w"), QStringLiteral("30")}}, QStringLiteral("cost"));
    return issues.isEmpty() ? admitted() : failed(issues.first().message);
}

OutsideReadResult drawParameterizedPicture(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("images/picture.svg"), document);
    const paramview::LvxSvgWidget widget(path, {{QStringLiteral("w"), QStringLiteral("30")}});
    return widget.renderer()->isValid() ? admitted() : failed({});
}

OutsideReadResult drawPicture(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("images/picture.svg"), document);
    const paramview::LvxParamImageWidget widget(path);
    return widget.naturalSize().isEmpty() ? failed({}) : admitted();
}

// A small raster picture a parameter shows.
QByteArray rasterPictureSample()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(48, 112, 176));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot write the raster picture sample");
    return png;
}

OutsideReadResult drawRasterPicture(const QDir &folder, const QByteArray &document)
{
    const QString path = place(folder, QStringLiteral("images/picture.png"), document);
    const paramview::LvxParamImageWidget widget(path);
    return widget.naturalSize().isEmpty() ? failed({}) : admitted();
}

// The SVG widget draws raster pictures only embedded in a picture.
OutsideReadResult drawEmbeddedRasterPicture(const QDir &folder, const QByteArray &document)
{
    const char *format = queryapi::outsideRasterFormat(document);
    const QByteArray picture = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                               R"(width="40" height="20"><image width="40" height="20" xlink:href="data:image/)"
                               + QByteArray(format ? format : "png") + ";base64," + document.toBase64()
                               + R"("/></svg>)";
    return drawParameterizedPicture(folder, picture);
}

OutsideReader entry(const char *name, QStringList sources, OutsideDocumentKind kind, QByteArray sample,
                    ReadFunction read, qint64 sizeCap = 0)
{
    return {QString::fromLatin1(name), std::move(sources), kind, std::move(sample), sizeCap, recorded(std::move(read))};
}

std::vector<OutsideReader> makeReaders()
{
    using namespace devicedb;
    using namespace devicedb::viewhobto;
    using namespace devicedb::viewstudio;
    using Kind = OutsideDocumentKind;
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

const std::vector<OutsideReader> &outsideReaders()
{
    // Readers that say why only on the development log say it to the
    // recorder that each read sets up.
    static const bool developmentLogOn = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
        return true;
    }();
    Q_UNUSED(developmentLogOn);
    static const std::vector<OutsideReader> readers = makeReaders();
    return readers;
}

} // namespace lvxtest

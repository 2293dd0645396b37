// The board template of the query library's board model: configuring it,
// its component and define questions, the files it puts into a package and
// creating a package from it.

#include "queryapi/bsp/bspdatamodel.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/app/bspinstance.h"
#include "queryapi/app/latestlockmgr.h"
#include "queryapi/bsp/bsptemplatefiles.h"
#include "queryapi/contentpathcheck.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"
#include "queryapi/writetree.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

// Loads a board template, evaluates it for a device and turns the result into questions, board
// files and whole new packages. The template's description, folder and device parameters are set
// together by loadTemplate, which has to succeed first: until then evaluateTemplate throws, and
// its callers here turn that into a reported error. File tables map a destination in the board to
// a source relative to the template folder; sources are made absolute just before the shared file
// functions get them. Package creation runs the whole chain and takes its folder away again if a
// later step fails.
const QString templatePackagePrefix = QStringLiteral("TARGET_");
const QString templateDescriptionName = QStringLiteral("props.json");
const QString deviceSupportDescriptionName = QStringLiteral("devicesupport.xml");

QString templateModelText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

// Keeps the order of the options, so that an index into the names is also an index into
// question.options; applyAnswers depends on this.
QStringList optionNamesOf(const TemplateJson::Choice &question)
{
    QStringList names;
    for (const TemplateJson::Option &option : question.options)
        names.append(option.name);
    return names;
}

} // namespace

// The device library is checked before the template is loaded, so a library with neither
// description leaves the former template in force.
bool BSPDataModel::configureTemplate(const QString &libraryDir, const QString &templateDir, const QString &devLibDir,
                                     const QMap<QString, QHash<QString, QString>> &deviceParameters)
{
    if (!devLibDir.isEmpty()) {
        const QDir devLib(devLibDir);
        if (QFileInfo(devLib.filePath(templateDescriptionName)).isFile()) {
            // With a props.json the value is two paths joined by a comma, the main library's
            // first: folders /lib and /dev give "/lib/props.json,/dev/props.json". The XML form
            // below is a single path.
            m_deviceSupportLibs = QDir(libraryDir).absoluteFilePath(templateDescriptionName) + QLatin1Char(',')
                                  + devLib.absoluteFilePath(templateDescriptionName);
        } else if (QFileInfo(devLib.filePath(deviceSupportDescriptionName)).isFile()) {
            m_deviceSupportLibs = devLib.absoluteFilePath(deviceSupportDescriptionName);
        } else {
            addError(templateModelText("Device library contained neither %1 nor %2")
                         .arg(templateDescriptionName, deviceSupportDescriptionName));
            return false;
        }
    }
    const bool loaded = loadTemplate(templateDir, deviceParameters);
    // Without a package there are no devices to find design files for, so loading the template is
    // all there is to do.
    if (m_bspName.isEmpty())
        return loaded;
    return loaded && findDesignFiles(mpnList());
}

bool BSPDataModel::loadTemplate(const QString &templateDir,
                                const QMap<QString, QHash<QString, QString>> &deviceParameters)
{
    const QDir root(templateDir);
    try {
        auto loaded = std::make_unique<TemplateJson>(root.absoluteFilePath(templateDescriptionName));
        m_templateJson = std::move(loaded);
    } catch (const std::runtime_error &error) {
        // The former template stays whole: its folder and parameters with it.
        addError(QString::fromUtf8(error.what()));
        return false;
    }
    m_templateRoot = root;
    m_deviceParameters = deviceParameters;
    return true;
}

// A part number without parameters is no error here: the lookup gives an empty set and the
// template is evaluated with that.
TemplateJson::Evaluation BSPDataModel::evaluateTemplate(const QString &mpn) const
{
    if (!m_templateJson)
        throw std::runtime_error(templateModelText("No board template has been configured.").toStdString());
    return m_templateJson->evaluate(m_deviceParameters.value(mpn));
}

// Only the sources change. The destinations stay relative to the board folder, which is what the
// shared file functions check them against.
BspFileTable BSPDataModel::templateSources(const BspFileTable &files) const
{
    BspFileTable absolute;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        absolute.insert(it.key(), m_templateRoot.absoluteFilePath(it.value()));
    return absolute;
}

// Appends to `questions` without clearing it, components before defines. Only the first part
// number decides the evaluation; an empty list stands for an empty part number. On failure
// `questions` is left as it was.
bool BSPDataModel::componentDefineQuestions(const QStringList &mpns, QList<ComponentDefineQuestion> &questions)
{
    if (!requireLoaded())
        return false;
    TemplateJson::Evaluation evaluation;
    try {
        evaluation = evaluateTemplate(mpns.value(0));
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        return false;
    }
    for (const QList<TemplateJson::Choice> *choices : {&evaluation.components, &evaluation.defines}) {
        for (const TemplateJson::Choice &choice : *choices) {
            ComponentDefineQuestion question;
            // Assigning through the base class copies the template's part of the question;
            // whatever the derived type adds keeps its initial value.
            static_cast<TemplateJson::Choice &>(question) = choice;
            questions.append(question);
        }
    }
    return true;
}

// Collects the files of the options that are switched on, looking each name up among the
// components or the defines as its question says. When two selected options name the same
// destination, the later one's source wins.
BspFileTable BSPDataModel::selectedChoiceFiles(const QList<ComponentDefineQuestion> &questions,
                                               const QStringList &components, const QStringList &defines)
{
    BspFileTable files;
    for (const ComponentDefineQuestion &question : questions) {
        const QStringList &selected = question.isComponent ? components : defines;
        for (const TemplateJson::Option &option : question.options) {
            if (!selected.contains(option.name))
                continue;
            for (auto it = option.files.cbegin(); it != option.files.cend(); ++it)
                files.insert(it.key(), it.value());
        }
    }
    return files;
}

// Answers pair with questions by position, and surplus entries on either side are ignored. Each
// answer is recorded in memory and its files are swapped at once, while bsp.mk is written a single
// time at the end.
bool BSPDataModel::applyAnswers(const QList<ComponentDefineQuestion> &questions, const QStringList &answers)
{
    if (!requireLoaded())
        return false;
    const QString mpn = firstMpn();
    bool filesUpdated = true;
    for (qsizetype i = 0; i < answers.size() && i < questions.size(); ++i) {
        const ComponentDefineQuestion &question = questions.at(i);
        const QString &answer = answers.at(i);
        const QString variable =
            question.isComponent ? QStringLiteral("BSP_COMPONENTS") : QStringLiteral("BSP_DEFINES");
        const QStringList optionNames = optionNamesOf(question);
        // Gives the index of the option in force before this answer, negative for none. With
        // options A and B, A recorded and B answered, `recorded` is 0 and `chosen` is 1, so A's
        // files go and B's come. An answer that names no option makes `chosen` -1, and A's files
        // go without a replacement.
        const qsizetype recorded = m_makefile.recordAnswer(variable, optionNames, answer);
        const qsizetype chosen = optionNames.indexOf(answer);
        const BspFileTable inForce = recorded < 0 ? BspFileTable() : question.options.at(recorded).files;
        const BspFileTable toBeInForce = chosen < 0 ? BspFileTable() : question.options.at(chosen).files;
        // The call stands left of the && so that it still runs after an earlier question's files
        // have failed; the other way round, the remaining answers would be recorded without their
        // files.
        filesUpdated = updateTemplateFiles(inForce, toBeInForce, mpn) && filesUpdated;
    }
    // The answers reach bsp.mk here, once.
    return writeMakefile() && filesUpdated;
}

bool BSPDataModel::updateTemplateFiles(const BspFileTable &oldFiles, const BspFileTable &newFiles, const QString &mpn,
                                       const QString &oldMpn)
{
    // The namespace is spelled out because the plain name would find this member instead of the
    // shared function. `oldMpn` is the part number the old files were filled in with; when empty,
    // `mpn` is used for them too.
    return varentek::lvx::lvxqueryapi::updateTemplateFiles(m_bspDir, templateSources(oldFiles),
                                                           templateSources(newFiles), mpn, *m_errors, oldMpn);
}

bool BSPDataModel::copyTemplateFile(const QString &source, const QString &destination, const QString &mpn)
{
    return varentek::lvx::lvxqueryapi::copyTemplateFile(m_bspDir, m_templateRoot.absoluteFilePath(source),
                                                        destination, mpn, *m_errors);
}

QList<std::shared_ptr<AssetRequest>> BSPDataModel::readTemplateDependencyFiles(const QStringList &paths)
{
    QList<std::shared_ptr<AssetRequest>> requests;
    for (const QString &path : paths) {
        // A file that yields no request is skipped, so the result can be shorter than `paths`.
        if (AssetRequestPtr request = readLvxFile(m_templateRoot.absoluteFilePath(path), false, *m_errors))
            requests.append(request);
    }
    return requests;
}

// Checks the name and the parent first, then makes the folder, fills it from the template, adds
// the dependency files and edits props.json last. Failures before the folder is made go through
// `fail`, later ones through `failCreated`, which also removes the folder.
bool BSPDataModel::createBsp(const QString &name, const QDir &parentDir, const QString &mpn, const QString &minTools,
                             const QString &templateId, const QString &templateVersion)
{
    // An empty message means that the failed step has already reported its own errors.
    const auto fail = [this](const QString &message) {
        if (!message.isEmpty())
            addError(message);
        reset();
        return false;
    };
    // The prefix is added below, so "Kit" becomes the folder "TARGET_Kit"; a name that already had
    // it would end up with it twice.
    if (name.startsWith(templatePackagePrefix))
        return fail(templateModelText("BSP name %1 begins with %2.").arg(name, templatePackagePrefix));
    // The name becomes one folder beside others; it may not reach anywhere else.
    if (!isSafePathSegment(name))
        return fail(templateModelText("BSP name %1 is not a valid folder name.").arg(name));
    if (!parentDir.exists())
        return fail(templateModelText("Directory %1 does not exist.").arg(parentDir.absolutePath()));
    const QString folderName = templatePackagePrefix + name;
    const QString created = parentDir.absoluteFilePath(folderName);
    // Made through the application's tree (a board outside the board layout
    // in the folder it is made in), only where nothing stands yet.
    const QString application = applicationOfBoardFolder(created);
    TreeResult made;
    // A board that is its own application has no folder to open a tree in yet, so the tree is
    // opened at the parent instead.
    const WriteTree board = openWriteTree(
        application == QDir::cleanPath(created) ? parentDir.absolutePath() : application, created, false, made);
    // If the tree did not open, `made` keeps the reason from openWriteTree. An empty folder name
    // means that the tree's root is the new path itself, so something stands there already.
    if (board.isOpen())
        made = board.folder.isEmpty() ? TreeResult::failure(created, QStringLiteral("it stands already"))
                                      : board.tree.makeNewFolder(board.folder);
    if (!made.ok()) {
        // A folder of that name is reason enough; anything else is named.
        if (made.error != EEXIST)
            addError(made.describe());
        return fail(templateModelText("Cannot create %1 in %2.").arg(name, parentDir.absolutePath()));
    }

    // From here on a failure takes away the folder this call made, so that
    // the user can try again under the same name.
    const auto failCreated = [&](const QString &message) {
        board.tree.removeTree(board.folder);
        return fail(message);
    };
    // Set before the template files are copied, since updateTemplateFiles and the dependency steps
    // work on m_bspDir.
    m_bspDir = QDir(created);
    m_bspName = name;

    TemplateJson::Evaluation evaluation;
    try {
        evaluation = evaluateTemplate(mpn);
    } catch (const std::runtime_error &error) {
        return failCreated(QString::fromUtf8(error.what()));
    }
    // A template that lists no initial files for this device is taken as not supporting it.
    if (evaluation.filesInit.isEmpty())
        return failCreated(templateModelText("%1 is not currently supported in chip flow.").arg(mpn));
    // The old table is empty because a new folder holds no files of a former template, so this
    // only copies.
    if (!updateTemplateFiles({}, evaluation.filesInit, mpn))
        return failCreated({});

    // The dependencies folder is made even when the template names none, so
    // that dependencies can be given to the package later.
    const QDir deps(m_bspDir.absoluteFilePath(QStringLiteral("deps/")));
    if (const TreeResult depsMade = board.tree.makeFolders(board.nameOf(QByteArrayLiteral("deps"))); !depsMade.ok()) {
        addError(depsMade.describe());
        return failCreated(templateModelText("Cannot create %1 in %2.").arg(deps.dirName(), m_bspDir.absolutePath()));
    }
    const QList<std::shared_ptr<AssetRequest>> requests = readTemplateDependencyFiles(evaluation.deps);
    if (!requests.isEmpty()) {
        // Fetched only when the template names dependencies, so a template without them needs no
        // manifest data.
        std::shared_ptr<ManifestDb> db;
        try {
            db = m_env->manifestDb();
        } catch (const std::runtime_error &error) {
            // Caught here, not by the caller, so that the folder goes too.
            return failCreated(QString::fromUtf8(error.what()));
        }
        const std::shared_ptr<LatestLockMgr> locks = LatestLockMgr::create(m_bspDir, deps, db, *m_errors);
        if (!writeAssetRequestFiles(requests, m_bspDir, deps, *locks, *db, false, *m_errors))
            return failCreated({});
    }

    m_makefile.clear();
    // The list is written into the new props.json below, so the last package's entries must be
    // gone by then.
    m_dependencies.clear();
    const QString propsPath = m_bspDir.absoluteFilePath(templateDescriptionName);
    // A package without a props.json of its template's starts from an empty
    // description, not from the one read last.
    m_bspJson.clear();
    if (!m_bspJson.read(propsPath))
        return failCreated(templateModelText("Cannot open %1.").arg(propsPath));
    // The edits are chained, so the first one refused ends the creation before write() is reached.
    if (!m_bspJson.setDependencies(m_dependencies) || !m_bspJson.setMinTools(minTools)
        || !m_bspJson.setTemplate(templateId, templateVersion)) {
        return failCreated(templateModelText("%1 is malformed and cannot be edited.").arg(propsPath));
    }
    if (!m_bspJson.write())
        return failCreated(templateModelText("Cannot save %1.").arg(propsPath));
    return true;
}

} // namespace varentek::lvx::lvxqueryapi

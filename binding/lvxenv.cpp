/*
 * Keeps the program's tools environment and gives static access to it. The static functions find
 * the binding through the application object, and most give an empty result when there is none.
 * The constructor filters the arguments, installs the services and creates the environment; a
 * reset replaces that environment and connects its signals anew. Those signals pass through the
 * emit functions, which log or add notices and then signal on. loadData clears old errors first,
 * and a flag it shares with emitDataLoadError keeps a synchronous load's errors from being logged
 * twice.
 */
#include "binding/lvxenv.h"

#include "binding/bindingservices.h"
#include "binding/excludeuserinputs.h"
#include "binding/lvxenvhost.h"
#include "binding/settingsmenu.h"
#include "codegen/memorymodel.h"
#include "devicedb/catalog/dcdevice.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/environment/libraryoption.h"
#include "queryapi/nativepath.h"
#include "queryapi/tools/itooldb.h"
#include "toolkit/consolenotices.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageLogger>
#include <QMetaType>
#include <QScopedValueRollback>

#include <optional>
#include <stdexcept>

namespace norda::config_toolkit {

using varentek::lvx::lvxqueryapi::createEnvironment;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::IToolDb;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::LvxCancelToken;
using varentek::lvx::lvxqueryapi::ManifestDb;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::lvxqueryapi::Version;
using varentek::lvx::shared_toolkit::loggingCategoryLocal;

namespace {

// Whether QT_FATAL_WARNINGS was set when the binding first logged, and to
// what: warnings are written with it taken away and put back after.
struct FatalWarningsVariable
{
    // Tells a variable that was not set from one set to an empty value, which `value` alone could
    // not.
    bool set = false;
    QByteArray value;
};

// Filled on the first call, which comes before writeWarning first removes the variable, and not
// read again. If it was set then, a value given to it later is overwritten by the next warning.
const FatalWarningsVariable &notedFatalWarnings()
{
    static const FatalWarningsVariable noted{qEnvironmentVariableIsSet("QT_FATAL_WARNINGS"),
                                             qgetenv("QT_FATAL_WARNINGS")};
    return noted;
}

// The variable asks Qt to end the program at a warning, so it is gone only around this one write.
// Put back, it is there for child processes to inherit.
void writeWarning(const QMessageLogger &logger, const QByteArray &text)
{
    const FatalWarningsVariable &noted = notedFatalWarnings();
    if (noted.set)
        qunsetenv("QT_FATAL_WARNINGS");
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // is.
    logger.warning(loggingCategoryLocal(), "%s", text.constData());
    if (noted.set)
        qputenv("QT_FATAL_WARNINGS", noted.value);
}

// The executable runs without a tools environment when "<name>.config" lies
// in the nearest folder at or above it that holds a props.json. Not beside
// a program named in bytes that are no text: the text names another's.
bool configFileDisablesEnvironment()
{
    const std::optional<QString> program = varentek::lvx::lvxqueryapi::applicationFile().text();
    if (!program)
        return false;
    const QFileInfo executable(*program);
    QDir folder = executable.absoluteDir();
    // Only the last suffix is dropped: for my.tool.exe the name looked for is my.tool.config.
    const QString configName = QStringLiteral("%1.config").arg(executable.completeBaseName());
    for (;;) {
        // The first folder with a props.json decides alone. For /a/b/bin/tool with a props.json in
        // /a/b, a tool.config in /a/b counts and one in /a or in /a/b/bin does not. When the root
        // is reached without a props.json, the environment stays enabled.
        if (folder.exists(propsJsonName()))
            return folder.exists(configName);
        if (!folder.cdUp())
            return false;
    }
}

// Looks the text up under the bare class name, where tr() would use the name with its namespaces.
// A text without a translation comes back unchanged.
QString bindingText(const char *text)
{
    return QCoreApplication::translate("ZvLvxEnv", text);
}

} // namespace

const QString &libraryOptionName()
{
    static const QString name = QStringLiteral("library");
    return name;
}

ZvLvxEnv::ZvLvxEnv(int argc, char **argv, bool keepLibraryArguments)
    : QObject(nullptr)
    , m_keepLibraryArguments(keepLibraryArguments)
{
    // Both registrations come before an environment exists, so its error lists and load flags can
    // travel through queued connections from the first signal on.
    varentek::lvx::lvxqueryapi::registerQueryAPIErrorMetaTypes();
    loadFlagsMetaType();

    QStringList given;
    for (int index = 0; index < argc; ++index)
        given.append(QString::fromLocal8Bit(argv[index]));
    // Left out in every form the environment's own lookup reads.
    const QList<bool> libraryArguments = varentek::lvx::lvxqueryapi::libraryOptionArguments(given);
    // The decoded texts serve only to find the options; the kept entries are the caller's own
    // pointers, so argv must outlive the binding. With four arguments flagged false, true, true,
    // false, entries 0 and 3 stay: m_argc is 2, and m_argv has three entries with the closing
    // null.
    for (int index = 0; index < argc; ++index) {
        if (!m_keepLibraryArguments && libraryArguments.at(index))
            continue;
        m_argv.push_back(argv[index]);
        ++m_argc;
    }
    // The factory reads argv[argc] as the end of the list.
    m_argv.push_back(nullptr);

    m_services = std::make_unique<ZvBindingServices>();
    recreateEnvironment();
}

// The services go first, so no other layer can ask through them while the rest is taken down.
// Memory models go before the environment, the same order as in recreateEnvironment.
ZvLvxEnv::~ZvLvxEnv()
{
    m_services.reset();
    m_memoryModels.clear();
    m_environment.reset();
    m_settingsMenu.reset();
}

// Gives the kept arguments, without library options that were left out. Counting to m_argc stops
// short of the closing null in m_argv.
QStringList ZvLvxEnv::arguments() const
{
    QStringList texts;
    for (int index = 0; index < m_argc; ++index)
        texts << QString::fromLocal8Bit(m_argv[std::size_t(index)]);
    return texts;
}

// Null before the application object exists, since a dynamic_cast of null gives null, and also
// under an application that is no ZvLvxEnvHost.
ZvLvxEnv *ZvLvxEnv::instance()
{
    const auto *host = dynamic_cast<const ZvLvxEnvHost *>(QCoreApplication::instance());
    return host ? host->lvxEnv() : nullptr;
}

// Null has two causes: no binding, or a binding whose environment was disabled by the config file
// or could not be created. The binding keeps ownership, so a pointer taken before resetEnvironment
// must not be used after it.
ILumivexEnv *ZvLvxEnv::queryEnvironment()
{
    ZvLvxEnv *binding = instance();
    return binding ? binding->m_environment.get() : nullptr;
}

const QueryAPIErrorList &ZvLvxEnv::environmentErrors()
{
    if (ILumivexEnv *environment = queryEnvironment())
        return environment->errors();
    // Static, so that the returned reference stays valid when there is no environment to own a
    // list.
    static const QueryAPIErrorList none;
    return none;
}

// The old environment is gone before the new one is made, so two do not exist at once. When
// creation is disabled or fails, m_environment stays null and the lookups give their empty
// results; only a failure fills m_creationErrors.
void ZvLvxEnv::recreateEnvironment()
{
    m_memoryModels.clear();
    m_environment.reset();
    m_creationErrors.clear();
    m_earlyAccessNoticeShown = false;
    if (!configFileDisablesEnvironment()) {
        QueryAPIErrorList errors;
        m_environment.reset(createEnvironment(false, m_argc, m_argv.data(), errors));
        logErrors(errors);
        if (!m_environment)
            m_creationErrors = errors;
        if (m_environment) {
            // What the new environment found in its arguments, a library
            // entry that names no library among it, is shown before any
            // lookup clears it.
            logErrors(m_environment->errors());
            connectRelays();
        }
    }
    // The application folder outlives the environment, but the new environment has not loaded its
    // data, so a folder that is set is marked stale.
    m_appDataStale = !m_appDir.isEmpty();
    m_errors.clear();
}

// Connections end with the environment they were made on, so this runs once for each new one. A
// second call on the same environment would relay every signal twice.
void ZvLvxEnv::connectRelays()
{
    ILumivexEnv *environment = m_environment.get();
    connect(environment, &ILumivexEnv::dataReady, this, &ZvLvxEnv::emitDataReady);
    connect(environment, &ILumivexEnv::dataLoadError, this, &ZvLvxEnv::emitDataLoadError);
    connect(environment, &ILumivexEnv::streamStdout, this, &ZvLvxEnv::emitStreamStdout);
    connect(environment, &ILumivexEnv::streamStderr, this, &ZvLvxEnv::emitStreamStderr);
    connect(environment, &ILumivexEnv::startStep, this, &ZvLvxEnv::emitStartStep);
    connect(environment, &ILumivexEnv::finishStep, this, &ZvLvxEnv::emitFinishStep);
    connect(environment, &ILumivexEnv::verboseOutput, this, &ZvLvxEnv::emitVerboseOutput);
    connect(environment, &ILumivexEnv::statusMessage, this, &ZvLvxEnv::emitStatusMessage);
    connect(environment, &ILumivexEnv::superManifestCheck, this, &ZvLvxEnv::emitSuperManifestCheck);
}

std::shared_ptr<memory::LvxMemoryModel> ZvLvxEnv::memoryModel(const devicedb::ZvDcDevice &device,
                                                             const QFileInfo &designFile)
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return nullptr;
    // absolutePath() is the folder without the file name: two design files in /w with the same
    // device share one model, built from whichever was asked for first.
    auto key = std::make_pair(device.name(), designFile.absolutePath());
    auto found = binding->m_memoryModels.find(key);
    if (found == binding->m_memoryModels.end())
        found = binding->m_memoryModels.emplace(std::move(key), std::make_shared<memory::LvxMemoryModel>(&device, designFile))
                    .first;
    return found->second;
}

// A caller holding a shared pointer keeps its model; the next request builds a new one.
void ZvLvxEnv::clearMemoryModels()
{
    if (ZvLvxEnv *binding = instance())
        binding->m_memoryModels.clear();
}

void ZvLvxEnv::resetEnvironment()
{
    ZvLvxEnv *binding = instance();
    if (!binding)
        return;
    // The menu survives the reset and is updated only afterwards, when the new environment is in
    // place.
    binding->recreateEnvironment();
    if (binding->m_settingsMenu)
        binding->m_settingsMenu->updateSettingsAction();
}

void ZvLvxEnv::deferSettingsChanged(bool deferred)
{
    if (ZvLvxEnv *binding = instance(); binding && binding->m_settingsMenu)
        binding->m_settingsMenu->setSettingsChangedDeferred(deferred);
}

void ZvLvxEnv::clearOwnErrors()
{
    m_errors.clear();
    if (m_environment)
        m_environment->clearErrors();
}

void ZvLvxEnv::clearErrors()
{
    if (ZvLvxEnv *binding = instance())
        binding->clearOwnErrors();
}

void ZvLvxEnv::forgetAppDir()
{
    // Read before the folder is cleared; the other way round the flag would always come out false.
    m_appDataStale = !m_appDir.isEmpty();
    m_appDir.clear();
}

void ZvLvxEnv::clearAppDir()
{
    if (ZvLvxEnv *binding = instance())
        binding->forgetAppDir();
}

bool ZvLvxEnv::loadData(LoadFlags flags, LvxCancelToken::ptr_t token)
{
    ILumivexEnv *environment = queryEnvironment();
    if (!environment)
        return false;
    clearErrors();
    if (hasAllFlags(flags, LoadFlags::MANIFEST_DATA)
        && environment->operatingMode() != varentek::lvx::lvxqueryapi::localContentMode) {
        // instance() cannot be null here, as the environment came from it. The token is stored
        // before the check starts, so emitSuperManifestCheck finds it however soon the answer
        // comes, and it is copied because the load below moves it away.
        instance()->m_superManifestCheckToken = token;
        environment->checkSuperManifest(token);
    }
    if (!hasAllFlags(flags, LoadFlags::SYNCHRONOUS))
        return environment->loadEnvironmentData(flags, std::move(token));
    bool loaded = false;
    {
        // While this is true, emitDataLoadError passes errors on without logging them, since a
        // failed load is logged just below. The rollback restores the former value on every way
        // out, an exception included.
        const QScopedValueRollback<bool> logsItself(instance()->m_loggingOwnLoad, true);
        loaded = environment->loadEnvironmentData(flags, std::move(token));
    }
    if (!loaded)
        logErrors(environmentErrors());
    return loaded;
}

const QueryAPIErrorList &ZvLvxEnv::logErrors(const QueryAPIErrorList &errors)
{
    // QMessageLogger keeps only the pointer to the file name, so these bytes must live as long as
    // the logger.
    const QByteArray file = bindingText("unknown").toUtf8();
    const QMessageLogger logger(file.constData(), 0, nullptr, loggingCategoryLocal().categoryName());
    for (const QueryAPIError &error : errors) {
        QString text = QString::fromUtf8(error.what());
        if (error.level() == LoggingLevels::FATAL)
            text = bindingText("A fatal internal error has occurred that cannot be recovered from. %1").arg(text);
        // One record per line: a line of its own on the error stream would
        // read as the program's own message.
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Each line is logged at its error's level: "a\n\nb" gives two records, and an empty
            // message gives none. The fatal prefix was added before the split, so it stands only
            // on the first line.
            const QByteArray bytes = line.toUtf8();
            switch (error.level()) {
            case LoggingLevels::DEBUG:
                logger.debug(loggingCategoryLocal(), "%s", bytes.constData());
                break;
            case LoggingLevels::WARNING:
                writeWarning(logger, bytes);
                break;
            case LoggingLevels::ERROR:
            case LoggingLevels::FATAL:
                logger.critical(loggingCategoryLocal(), "%s", bytes.constData());
                break;
            default:
                logger.info(loggingCategoryLocal(), "%s", bytes.constData());
                break;
            }
        }
    }
    return errors;
}

std::shared_ptr<IToolDb> ZvLvxEnv::toolsDatabase()
{
    ILumivexEnv *environment = queryEnvironment();
    if (!environment)
        return {};
    if (!environment->isDataLoaded(LoadFlags::LVX_PACKS | LoadFlags::TOOLS)) {
        bool loaded = false;
        {
            // The hold ends with this block, so input and cursor are back before the errors are
            // logged and the database is fetched.
            ZvUserInputExclusion hold;
            loaded = loadData(LoadFlags::SYNCHRONOUS | LoadFlags::LVX_PACKS | LoadFlags::TOOLS);
        }
        // A failed load's errors are logged by the load.
        if (!loaded)
            return {};
        // A load can succeed and still leave errors in the environment; loadData logs only those
        // of a failed one.
        logErrors(environmentErrors());
    }
    // Turns a std::runtime_error into a null pointer, so callers have one kind of failure to test
    // for.
    try {
        return environment->toolDb();
    } catch (const std::runtime_error &) {
        return {};
    }
}

QDir ZvLvxEnv::toolsDirectory()
{
    ILumivexEnv *environment = queryEnvironment();
    // Without an environment, the tools are the program's neighbours; none
    // beside a folder whose name is no text, which would name another's.
    if (!environment)
        return QDir(varentek::lvx::lvxqueryapi::applicationFolder().text().value_or(QString()));
    // Goes to the environment directly, so unlike loadData it neither clears earlier errors nor
    // starts a manifest check. The result is not looked at: the folder is asked for either way.
    environment->loadEnvironmentData(LoadFlags::SYNCHRONOUS | LoadFlags::TOOLS);
    return QDir(environment->toolsDirOrEmpty());
}

Version ZvLvxEnv::toolsVersion()
{
    ILumivexEnv *environment = queryEnvironment();
    return environment ? environment->toolsVersion() : Version();
}

// Starts no load, unlike toolsDatabase; a std::runtime_error from the environment becomes a debug
// line and a null pointer.
std::shared_ptr<ManifestDb> ZvLvxEnv::manifestDatabase()
{
    ILumivexEnv *environment = queryEnvironment();
    if (!environment)
        return {};
    try {
        return environment->manifestDb();
    } catch (const std::runtime_error &exception) {
        qCDebug(loggingCategoryLocal()).noquote() << "Unexpected failure. " + QString::fromUtf8(exception.what());
        return {};
    }
}

QString ZvLvxEnv::startDirectory()
{
    const auto *host = dynamic_cast<const ZvLvxEnvHost *>(QCoreApplication::instance());
    if (!host)
        return QString();
    // Relative: the start folder's name was no text, and no text names it.
    const QDir start = host->startDirectory();
    return start.isAbsolute() ? start.path() : QString();
}

QDebug ZvLvxEnv::debugStream()
{
    return QMessageLogger(nullptr, 0, nullptr).debug(loggingCategoryLocal());
}

// The static registers the type once, under its fully qualified name, by which Qt can look it up
// for queued signals.
int ZvLvxEnv::loadFlagsMetaType()
{
    static const int id = qRegisterMetaType<LoadFlags>("varentek::lvx::lvxqueryapi::LoadFlags");
    return id;
}

void ZvLvxEnv::emitDataReady(LoadFlags flags)
{
    static const QueryAPIErrorList noErrors;
    emit dataReady(flags, m_environment ? m_environment->errors() : noErrors);
    // Tested after the emit, because a connected slot may have reset the environment.
    if (m_earlyAccessNoticeShown || !m_environment || !hasAllFlags(flags, LoadFlags::LVX_PACKS))
        return;
    std::optional<QueryAPIError> notice;
    try {
        notice = varentek::lvx::shared_toolkit::earlyAccessPackNotice(m_environment.get());
    } catch (const std::runtime_error &exception) {
        // A relay throws nothing: packs that did not load give no notice.
        qCDebug(loggingCategoryLocal()).noquote() << "Unexpected failure. " + QString::fromUtf8(exception.what());
    }
    if (notice) {
        emit statusMessage(*notice);
        // Set only once a notice was sent, so packs that gave none are asked again at the next
        // load. recreateEnvironment clears it, which allows one notice for each environment.
        m_earlyAccessNoticeShown = true;
    }
}

void ZvLvxEnv::emitDataLoadError(const QueryAPIErrorList &errors)
{
    if (!m_loggingOwnLoad)
        logErrors(errors);
    emit dataLoadError(errors);
}

// Logged before being passed on, so the record precedes whatever a directly connected slot logs.
// The step and verbose relays below keep the same order.
void ZvLvxEnv::emitStreamStdout(const QString &msg)
{
    qCDebug(loggingCategoryLocal()) << msg;
    emit streamStdout(msg);
}

void ZvLvxEnv::emitStreamStderr(const QString &msg)
{
    qCDebug(loggingCategoryLocal()) << msg;
    emit streamStderr(msg);
}

void ZvLvxEnv::emitStartStep(int level, const QString &step)
{
    qCDebug(loggingCategoryLocal()) << level << tr(": started ") << step << Qt::endl;
    emit startStep(level, step);
}

void ZvLvxEnv::emitLevelZeroStartStep(const QString &step)
{
    emitStartStep(0, step);
}

void ZvLvxEnv::emitFinishStep(int level, const QString &step, bool success)
{
    qCDebug(loggingCategoryLocal()) << level << tr(": finished ") << step << (success ? tr(" succeeded") : tr(" failed"))
                                    << Qt::endl;
    emit finishStep(level, step, success);
}

void ZvLvxEnv::emitLevelZeroFinishStep(const QString &step, bool success)
{
    emitFinishStep(0, step, success);
}

void ZvLvxEnv::emitVerboseOutput(int level, const QString &step)
{
    qCDebug(loggingCategoryLocal()) << level << tr(": ") << step << Qt::endl;
    emit verboseOutput(level, step);
}

void ZvLvxEnv::emitStatusMessage(QueryAPIError message)
{
    emit statusMessage(message);
}

void ZvLvxEnv::emitSuperManifestCheck(bool isAvailable)
{
    // A check ended by its load's cancel says nothing of the connection.
    const bool canceled = m_superManifestCheckToken && m_superManifestCheckToken->isCanceled();
    // The notice needs both an unavailable manifest and a token that is absent or not canceled.
    // The plain signal below goes out in every case, so after a cancel listeners still receive
    // false, without the notice.
    if (!isAvailable && !canceled)
        emitStatusMessage(varentek::lvx::shared_toolkit::superManifestUnavailable(false));
    emit superManifestCheck(isAvailable);
}

} // namespace norda::config_toolkit

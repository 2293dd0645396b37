// Board installs, imports and removals stopped at each of their file-system
// steps, by SIGKILL or by a full disk, and then the next commit. After it
// the board is the old one or the new one and whole, every user edit is in
// the board or in a backup, no request or hidden leftover stays, and nothing
// outside the application changed.
//
// A step is each change the tree layer makes (see
// OutsideTree::setStepHookForTesting), and each write past a file size cap
// for the copies and backups that do not run on the layer yet. The suite
// runs a sample of the steps; LVX_EVERY_STEP=1 runs every one of them.
#include "queryapi/changes/projectchangemgr.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/applicationcommitlock.h"
#include "queryapi/changes/folderbackup.h"
#include "queryapi/changes/stagedboardfolder.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/logger.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/outsidetree.h"
#include "queryapi/queryapierror.h"

#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/killedchild.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/projectfixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "projectchangemgrtestaccess.h"

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;

// Its own namespace: the test sources share unity batches.
namespace boardjournal {

const QString journalRelease = QStringLiteral("release-v1.0.0");

// Every entry below a folder by its raw name: "D" for a folder, "F:" and
// the bytes for a file, "L:" and the target text for a link.
using TreeShape = QMap<QByteArray, QByteArray>;

void addShape(const OutsideTree &tree, const QByteArray &folder, TreeShape &shape)
{
    for (const TreeEntry &entry : tree.list(folder)) {
        const QByteArray name = OutsideTree::join(folder, entry.name);
        switch (entry.type) {
        case TreeEntryType::Folder:
            shape.insert(name, "D");
            addShape(tree, name, shape);
            break;
        case TreeEntryType::File: {
            QByteArray bytes;
            const TreeResult read = tree.readWhole(name, 1 << 20, bytes);
            shape.insert(name, read.ok() ? "F:" + bytes : "unreadable");
            break;
        }
        case TreeEntryType::Link:
            shape.insert(name, "L:" + tree.linkTarget(name).value_or("?"));
            break;
        case TreeEntryType::Other:
        case TreeEntryType::Missing:
            shape.insert(name, "O");
            break;
        }
    }
}

// The shape of the folder at `path`, or nothing when no folder stands there.
std::optional<TreeShape> shapeOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return std::nullopt;
    TreeShape shape;
    addShape(OutsideTree::open(path), {}, shape);
    return shape;
}

QString describeShape(const std::optional<TreeShape> &shape)
{
    if (!shape)
        return QStringLiteral("<no folder>");
    QStringList lines;
    for (auto it = shape->cbegin(); it != shape->cend(); ++it)
        lines << QString::fromUtf8(it.key() + "=" + it.value().left(24));
    return lines.join(QStringLiteral(", "));
}

// Bytes that do not pack: a backup of them is larger than they are.
QByteArray unpackableBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (char &byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

// The file size caps that stop a copy of the big file (32 KiB), and a
// backup just after the big file went into it.
constexpr qsizetype bigFileSize = 64 * 1024;
constexpr rlim_t capInCopy = 32 * 1024;
constexpr rlim_t capInBackup = bigFileSize + 64;

// Deletes as removeDirectoryTree does, on the tree layer, so that each entry
// it deletes is a step of the sweep.
int removeOnTheLayer(const QDir &folder, QString &why)
{
    const QFileInfo info(folder.absolutePath());
    TreeResult result;
    const OutsideTree parent = OutsideTree::open(info.absolutePath(), &result);
    if (parent.isOpen())
        result = parent.removeTree(QFile::encodeName(info.fileName()));
    if (result.ok() || result.error == ENOENT)
        return TreeRemoved;
    why = result.describe();
    return TreeRemovalFailed;
}

// A home with a folder of the user's beside the application "app", whose
// project "proj" (kind 2) has the boards TARGET_KIT_A and TARGET_KIT_B in the
// application's bsps folder, each with a hidden file, a big file and links
// to the user's files. The manifest knows TARGET_KIT_C, which needs libe.
class BoardWorld
{
public:
    BoardWorld()
    {
        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        for (const char *id : {"libe", "TARGET_KIT_A", "TARGET_KIT_B", "TARGET_KIT_C"}) {
            const auto kind = QByteArray(id).startsWith("TARGET_") ? lvxtest::GroupKind::Board
                                                                    : lvxtest::GroupKind::Library;
            db->addGroup(lvxtest::makeDbGroup({kind, id, "https://h/" + QString(id) + ".git", 0, {journalRelease}, {2}}),
                         2);
        }
        db->addDependency({"TARGET_KIT_C", journalRelease}, {"libe", journalRelease});
        auto &env = *static_cast<LumivexEnv *>(fixture.environment());
        env.setManifestDb(db);
        env.setAppInfo(fixture.app());
        env.recordLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA);

        lvxtest::writeTextFile(home("user/precious.txt"), "the user's own\n");
        lvxtest::writeTextFile(home("user/notes/keep.txt"), "kept\n");
        for (const char *board : {"KIT_A", "KIT_B"})
            writeBoard(QStringLiteral("bsps/TARGET_%1").arg(board), "old " + QByteArray(board));
        fixture.writeFile("bsps/TARGET_KIT_A/mine.c", "the user's edit\n");
        fixture.writeFile("proj/deps/liba.lvx", "https://h/liba.git#release-v1.0.0#$$LOCAL$$/liba\n");
        fixture.writeFile("proj/libs/liba/a.c", "int a;\n");
    }

    // Scans the project and makes its manager, once the files stand.
    void open()
    {
        project = fixture.addProject("proj", 2);
        project->setProjectName("proj");
        QueryAPIErrorList scanErrors;
        EXPECT_TRUE(project->createDepsDir(scanErrors, {}, {})) << errorLines(scanErrors).join('\n').toStdString();
        manager = std::make_shared<ProjectChangeMgr>(logger, errors, *project, nullptr, GitQuietPolicy(1), 0,
                                                     QString());
        manager->reloadWorkingState();
        ProjectChangeMgrTestAccess::setTreeRemover(*manager, removeOnTheLayer);
    }

    // A board (or a download, or an import) below the application: make
    // text, a hidden file, a big file, links to the user's file and folder.
    void writeBoard(const QString &folder, const QByteArray &tag)
    {
        fixture.writeFile(folder + "/bsp.mk", "B=" + tag + "\n");
        fixture.writeFile(folder + "/props.json", R"({"name": ")" + tag + R"("})");
        fixture.writeFile(folder + "/src/.hidden", tag);
        fixture.writeFile(folder + "/src/big.bin", unpackableBytes(bigFileSize));
        const QString up = QString("../").repeated(int(folder.count('/')) + 2);
        fixture.makeLink(folder + "/precious.txt", up + "user/precious.txt");
        fixture.makeLink(folder + "/src/notes", "../" + up + "user/notes");
    }

    QString home(const QString &relative) { return fixture.home().filePath(relative); }
    QString app(const QString &relative) const { return fixture.path(relative); }

    // Everything outside the application: the user's folder and, for an
    // import, its source.
    TreeShape outside() const
    {
        TreeShape shape;
        addShape(OutsideTree::open(QFileInfo(fixture.path()).absolutePath()), "user", shape);
        addShape(OutsideTree::open(QFileInfo(fixture.path()).absolutePath()), "outside", shape);
        return shape;
    }

    lvxtest::ProjectFixture fixture;
    std::shared_ptr<ManifestDbMaker> db;
    std::shared_ptr<ProjectInfo> project;
    Logger logger;
    QueryAPIErrorList errors;
    std::shared_ptr<ProjectChangeMgr> manager;
};

const QString installedBoard = QStringLiteral("bsps/TARGET_APP_KIT_C");
const QString fetched = QStringLiteral("proj/libs/TARGET_KIT_C");
const QString boardRequest = QStringLiteral("proj/deps/TARGET_KIT_C.lvx");

// The download of the fetched board TARGET_KIT_C, as a fetch leaves it.
void fetchBoard(BoardWorld &world)
{
    world.writeBoard(fetched, "fetched");
    world.fixture.writeFile(fetched + "/.git/HEAD", "ref");
}

// The board steps of a commit in the commit's order: interrupted changes set
// right, removals and renames, imports; then the fetch of every local board
// the project asks for (downloaded again where its download is missing) and
// the install of those boards.
bool commitBoards(BoardWorld &world)
{
    ProjectChangeMgr &manager = *world.manager;
    // Held as commit() holds it.
    if (!manager.lockApplication())
        return false;
    const std::unique_ptr<ProjectChangeMgr, void (*)(ProjectChangeMgr *)> unlock(
        &manager, [](ProjectChangeMgr *held) { held->unlockApplication(); });
    bool ok = manager.applyBspFolderChanges();
    ok = manager.copyImportedBsps() && ok;
    if (!ok)
        return false;
    AssetRequestList boards;
    for (const AssetRequestPtr &request : manager.directAssets() + manager.indirectAssets()) {
        if (request->isBsp() && request->locationKind() == LocalLocation)
            boards << request;
    }
    for (const AssetRequestPtr &request : std::as_const(boards)) {
        if (!QFileInfo::exists(world.app("proj/libs/" + request->repoName())))
            fetchBoard(world);
    }
    ProjectChangeMgrTestAccess::setLocalBspAssets(manager, boards);
    return manager.installLocalBspAssets();
}

struct Scenario
{
    const char *name;
    QString board; // the board folder it changes, below the application
    // Writes its files and queues its change before the world opens, and
    // after.
    std::function<void(BoardWorld &)> prepare;
    std::function<void(BoardWorld &)> queue;
    bool removes = false;
    // The run a scenario stops; a template update brings its own.
    std::function<bool(BoardWorld &)> run = commitBoards;
};

QList<Scenario> scenarios()
{
    return {
        {"install", installedBoard,
         // The request a commit wrote and its download: the project asks
         // for the board.
         [](BoardWorld &world) {
             fetchBoard(world);
             world.fixture.writeFile(boardRequest,
                                     "https://h/TARGET_KIT_C.git#release-v1.0.0#$$LOCAL$$/TARGET_KIT_C\n");
             world.fixture.writeFile("templates/TARGET_KIT_C/design.cfg", "template");
         },
         [](BoardWorld &) {}},
        {"import", QStringLiteral("bsps/TARGET_KIT_A"),
         [](BoardWorld &world) {
             lvxtest::writeTextFile(world.home("outside/TARGET_KIT_A/bsp.mk"), "B=imported\n");
             lvxtest::writeTextFile(world.home("outside/TARGET_KIT_A/src/new.c"), "int n;\n");
             world.fixture.writeFile("templates/TARGET_KIT_A/design.cfg", "template");
         },
         [](BoardWorld &world) { world.manager->addBspCopy(QDir(world.home("outside/TARGET_KIT_A")), QString()); }},
        {"removal", QStringLiteral("bsps/TARGET_KIT_B"), [](BoardWorld &) {},
         [](BoardWorld &world) { world.manager->removeBsp(QDir(world.app("bsps/TARGET_KIT_B"))); }, true},
        // A template update joins as one more row: its files in prepare,
        // its queued change in queue and its own run.
    };
}

enum class StopKind { Kill, DiskFull };

// Where a run is stopped: at the n-th step of the tree layer, or at the
// first write past a file size cap.
struct Stop
{
    int step = 0;
    rlim_t cap = RLIM_INFINITY;

    std::string describe() const
    {
        return step > 0 ? "step " + std::to_string(step) : "file size cap " + std::to_string(cap);
    }
};

// Calls `onStep` with each step's number and path, for the life of the guard.
class StepHook
{
public:
    explicit StepHook(std::function<int(int, const QString &)> onStep)
    {
        OutsideTree::setStepHookForTesting(
            [this, onStep = std::move(onStep)](const QString &path) { return onStep(++m_steps, path); });
    }
    ~StepHook() { OutsideTree::setStepHookForTesting({}); }
    StepHook(const StepHook &) = delete;
    StepHook &operator=(const StepHook &) = delete;

    int steps() const { return m_steps; }

private:
    int m_steps = 0;
};

bool everyStep()
{
    return qEnvironmentVariable("LVX_EVERY_STEP") == QLatin1String("1");
}

// Steps 1..count, all of them or a sample of about `sample`, the first and
// the last among them.
QList<int> stepsToRun(int count, int sample = 12)
{
    QList<int> steps;
    const int stride = everyStep() ? 1 : qMax(1, count / sample);
    for (int step = 1; step <= count; step += stride)
        steps << step;
    if (!steps.isEmpty() && steps.last() != count)
        steps << count;
    return steps;
}

const Scenario &scenarioAt(int index)
{
    static const QList<Scenario> all = scenarios();
    return all.at(index);
}

// A scenario's clean run, and the checks of what a stopped run and the next
// commit leave.
class BoardRuns
{
protected:
    virtual ~BoardRuns() = default;
    virtual const Scenario &scenario() const = 0;

    std::unique_ptr<BoardWorld> makeWorld() const
    {
        auto world = std::make_unique<BoardWorld>();
        scenario().prepare(*world);
        world->open();
        scenario().queue(*world);
        return world;
    }

    // The step count of a clean run and the board it leaves.
    void runClean()
    {
        const auto world = makeWorld();
        m_old = shapeOf(world->app(scenario().board));
        QStringList paths;
        {
            const StepHook hook([&](int, const QString &path) {
                paths << QDir(world->app({})).relativeFilePath(path);
                return 0;
            });
            ASSERT_TRUE(scenario().run(*world)) << errorLines(world->errors).join('\n').toStdString();
            m_steps = hook.steps();
        }
        m_new = shapeOf(world->app(scenario().board));
        m_stepPaths = paths;
        ASSERT_GT(m_steps, 0);
        ASSERT_EQ(m_new.has_value(), !scenario().removes) << describeShape(m_new).toStdString();
    }

    void checkInvariant(BoardWorld &world, const std::optional<TreeShape> &edited)
    {
        const QString board = world.app(scenario().board);
        const std::optional<TreeShape> after = shapeOf(board);
        // The board is the old one or the new one (as the user left it), whole.
        QList<std::optional<TreeShape>> allowed{m_new};
        for (const std::optional<TreeShape> &standing : {m_old, edited}) {
            if (standing && !scenario().removes)
                allowed << standing;
        }
        EXPECT_TRUE(allowed.contains(after)) << "the board: " << describeShape(after).toStdString()
                                             << "\nnew: " << describeShape(m_new).toStdString();

        // The board as the user left it, edits and all, is in place or in a
        // backup: the edited one, or the old one when the stopped run had
        // taken it away.
        const std::optional<TreeShape> kept = edited ? edited : m_old;
        if (kept) {
            EXPECT_TRUE(after == kept || backupsOf(board).contains(*kept))
                << "lost: " << describeShape(kept).toStdString();
        }

        // Nothing hidden, no request and no download stays.
        for (const QString &folder : {QStringLiteral("bsps"), QStringLiteral("proj/libs")}) {
            for (const TreeEntry &entry : OutsideTree::open(world.app(folder)).list({}))
                EXPECT_FALSE(entry.name.startsWith('.')) << folder.toStdString() << ": " << entry.name.constData();
        }
        if (scenario().name == std::string("install")) {
            EXPECT_FALSE(QFileInfo::exists(world.app(boardRequest))) << "the request";
            EXPECT_FALSE(QFileInfo::exists(world.app(fetched))) << "the download";
        }
    }

    // The boards that the backups beside `board` restore whole.
    QList<TreeShape> backupsOf(const QString &board) const
    {
        QList<TreeShape> shapes;
        const QFileInfo info(board);
        for (const TreeEntry &entry : OutsideTree::open(info.absolutePath()).list({})) {
            const QString name = QFile::decodeName(entry.name);
            if (!name.startsWith(info.fileName() + ".") || !name.endsWith(".zip"))
                continue;
            QTemporaryDir unpacked;
            QString why;
            // A backup cut off part-way restores nothing and counts for nothing.
            if (restoreDirectory(info.absolutePath() + "/" + name, QDir(unpacked.filePath("board")), why)) {
                if (const std::optional<TreeShape> shape = shapeOf(unpacked.filePath("board")))
                    shapes << *shape;
            }
        }
        return shapes;
    }

    int m_steps = 0;
    QStringList m_stepPaths;
    std::optional<TreeShape> m_old;
    std::optional<TreeShape> m_new;
};

class BoardJournalTest : public ::testing::TestWithParam<std::tuple<int, StopKind>>, protected BoardRuns
{
protected:
    const Scenario &scenario() const override { return scenarioAt(std::get<0>(GetParam())); }
    StopKind kind() const { return std::get<1>(GetParam()); }

    // Runs the scenario stopped at `stop`, then the next commit, and checks
    // what they leave.
    void runStopped(const Stop &stop)
    {
        const auto world = makeWorld();
        const TreeShape outsideBefore = world->outside();
        const QString board = world->app(scenario().board);
        if (kind() == StopKind::Kill) {
            const bool died = lvxtest::diesOfSigkill(
                [&] {
                    std::optional<StepHook> hook;
                    if (stop.step > 0)
                        hook.emplace([&](int step, const QString &) {
                            if (step == stop.step)
                                ::raise(SIGKILL);
                            return 0;
                        });
                    scenario().run(*world);
                },
                stop.cap);
            ASSERT_TRUE(died) << "the run never reached its stop";
        } else {
            bool done = true;
            {
                std::optional<StepHook> hook;
                std::optional<lvxtest::FileSizeLimit> limit;
                if (stop.step > 0)
                    hook.emplace([&](int step, const QString &) { return step == stop.step ? ENOSPC : 0; });
                else
                    limit.emplace(stop.cap);
                done = scenario().run(*world);
            }
            // Every failure says why: the path, and the cause where the
            // system gave one.
            EXPECT_FALSE(done) << "a failed step went unreported";
            const QString reported = errorLines(world->errors).join('\n');
            if (stop.step > 0) {
                // The system's text, or its number where a message keeps its own wording.
                EXPECT_TRUE(reported.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))
                            || reported.contains(QStringLiteral("code: %1").arg(ENOSPC)))
                    << reported.toStdString();
            } else {
                EXPECT_TRUE(reported.contains(board)) << reported.toStdString();
            }
        }

        // Wherever it was stopped, a board in place is the old one or the new
        // one, whole; between the two renames of a swap none stands.
        const std::optional<TreeShape> stopped = shapeOf(board);
        EXPECT_TRUE(!stopped || stopped == m_old || stopped == m_new)
            << "the board: " << describeShape(stopped).toStdString();
        // The user goes on working on the board before the next commit.
        if (stopped)
            lvxtest::writeTextFile(board + "/bsp.mk", "B=edited between the commits\n");
        const std::optional<TreeShape> edited = shapeOf(board);

        world->errors.clear();
        EXPECT_TRUE(scenario().run(*world)) << errorLines(world->errors).join('\n').toStdString();
        EXPECT_EQ(world->errors.errorCount(), 0) << errorLines(world->errors).join('\n').toStdString();
        checkInvariant(*world, edited);
        EXPECT_EQ(world->outside(), outsideBefore) << "something outside the application changed";
    }

    void sweep(const QList<Stop> &stops)
    {
        QElapsedTimer timer;
        timer.start();
        for (const Stop &stop : stops) {
            const QString path = stop.step > 0 ? m_stepPaths.value(stop.step - 1) : QString();
            SCOPED_TRACE(stop.describe() + " of " + std::to_string(m_steps) + " " + path.toStdString());
            runStopped(stop);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        if (everyStep()) {
            std::printf("[ sweep    ] %s, %s: %d steps of the layer, %lld stops run in %lld ms\n", scenario().name,
                        kind() == StopKind::Kill ? "SIGKILL" : "full disk", m_steps, qlonglong(stops.size()),
                        timer.elapsed());
        }
    }
};

TEST_P(BoardJournalTest, TheNextCommitFinishesOrTakesBackAStoppedOne)
{
    runClean();
    if (HasFatalFailure())
        return;
    QList<Stop> stops;
    for (const int step : stepsToRun(m_steps))
        stops << Stop{step, RLIM_INFINITY};
    // The copies and backups that do not run on the tree layer yet.
    stops << Stop{0, capInCopy};
    if (scenario().name != std::string("install"))
        stops << Stop{0, capInBackup};
    sweep(stops);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardJournalTest,
                         ::testing::Combine(::testing::Range(0, 3),
                                            ::testing::Values(StopKind::Kill, StopKind::DiskFull)),
                         [](const ::testing::TestParamInfo<std::tuple<int, StopKind>> &info) {
                             return std::string(scenarios().at(std::get<0>(info.param)).name)
                                    + (std::get<1>(info.param) == StopKind::Kill ? "_Killed" : "_DiskFull");
                         });

// --- Two processes on one application ---------------------------------------
//
// A graphical host and the command line may commit on one application at
// once. The first process runs a scenario and is held at one of its steps;
// the second commits the same change, or only sets right what it takes for a
// killed run's leftovers, and is killed at one of its steps or runs to its
// end. Each may say it succeeded only when its result stands; whatever they
// leave, the next commit leaves the board whole and the user's files kept.

// A one-way channel between the test and a child of it, closed with the
// object: a socket pair, so that a byte sent to a process that ended is
// lost rather than a SIGPIPE to the sender.
class Pipe
{
public:
    Pipe() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends), 0) << std::strerror(errno); }
    ~Pipe()
    {
        closeReading();
        closeWriting();
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;

    void closeReading() { closeEnd(0); }
    void closeWriting() { closeEnd(1); }
    void send(char byte) const
    {
        while (::send(m_ends[1], &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }
    // The next byte; 0 once every writer closed its end.
    char receive() const
    {
        char byte = 0;
        ssize_t read;
        do {
            read = ::read(m_ends[0], &byte, 1);
        } while (read < 0 && errno == EINTR);
        return read == 1 ? byte : 0;
    }

private:
    void closeEnd(int end)
    {
        if (m_ends[end] >= 0)
            ::close(std::exchange(m_ends[end], -1));
    }

    int m_ends[2] = {-1, -1};
};

// Runs `work` in a forked child whose exit code is its result.
pid_t startChild(const std::function<int()> &work)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work()); // nothing of the test's own teardown runs twice
    return child;
}

struct ChildEnd
{
    bool killed = false;
    bool succeeded = false;
};

ChildEnd waitForChild(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return {};
    }
    return {WIFSIGNALED(status), WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// A long wait for the lock: a test waits for the holder's end, whatever
// the machine's load.
constexpr std::chrono::minutes pairLockWait(10);

// What a second process does on the application: commits the same change,
// or only sets right what the changes left (the start of any commit).
enum class SecondRun { Commit, Recovery };

bool recoverOnly(BoardWorld &world)
{
    ProjectChangeMgr manager(world.logger, world.errors, *world.project, nullptr, GitQuietPolicy(1), 0, QString());
    manager.reloadWorkingState();
    manager.setCommitLockWait(pairLockWait);
    ProjectChangeMgrTestAccess::setTreeRemover(manager, removeOnTheLayer);
    return manager.lockApplication() && manager.applyBspFolderChanges();
}

struct PairStop
{
    int first = 0;  // the step the first process is held at
    SecondRun run = SecondRun::Commit;
    int second = 0; // the step the second one is killed at; 0: none

    std::string describe() const
    {
        return "first held at step " + std::to_string(first) + ", second "
               + (run == SecondRun::Commit ? "commit" : "recovery")
               + (second > 0 ? " killed at step " + std::to_string(second) : std::string(" to its end"));
    }
};

class BoardPairTest : public ::testing::TestWithParam<std::tuple<int, SecondRun>>, protected BoardRuns
{
protected:
    const Scenario &scenario() const override { return scenarioAt(std::get<0>(GetParam())); }
    SecondRun secondRun() const { return std::get<1>(GetParam()); }

    // A process that says it succeeded left its result standing: the new
    // board (none after a removal), or for a recovery a whole board.
    void checkClaim(const BoardWorld &world, const ChildEnd &end, SecondRun run, const char *who) const
    {
        if (!end.succeeded)
            return;
        const std::optional<TreeShape> standing = shapeOf(world.app(scenario().board));
        if (run == SecondRun::Recovery) {
            EXPECT_TRUE(standing == m_old || standing == m_new)
                << who << " recovered, the board: " << describeShape(standing).toStdString();
            return;
        }
        EXPECT_EQ(standing, m_new) << who << " succeeded, the board: " << describeShape(standing).toStdString();
        if (scenario().name == std::string("install")) {
            EXPECT_FALSE(QFileInfo::exists(world.app(boardRequest))) << who << " succeeded, the request stays";
        }
    }

    void runPair(const PairStop &stop)
    {
        const auto world = makeWorld();
        world->manager->setCommitLockWait(pairLockWait);
        const TreeShape outsideBefore = world->outside();
        const QString board = world->app(scenario().board);

        Pipe held;
        Pipe resume;
        // Each child keeps only its own ends: a test that dies ends a held run.
        const pid_t first = startChild([&] {
            held.closeReading();
            resume.closeWriting();
            const StepHook hook([&](int step, const QString &) {
                if (step == stop.first) {
                    held.send('H');
                    resume.receive();
                }
                return 0;
            });
            return scenario().run(*world) ? 0 : 1;
        });
        held.closeWriting();
        resume.closeReading();
        const auto endFirst = [&] {
            resume.send('R');
            return waitForChild(first);
        };
        if (held.receive() != 'H') {
            waitForChild(first);
            FAIL() << "the first run never reached its step";
        }

        Pipe waits;
        Pipe checked;
        const pid_t second = startChild([&] {
            resume.closeWriting();
            waits.closeReading();
            checked.closeWriting();
            bool waited = false;
            ApplicationCommitLock::setWaitHookForTesting([&] {
                waited = true;
                waits.send('W');
            });
            // Once it got the lock after waiting, it changes nothing before
            // the test has looked at what the first run left.
            bool firstStep = true;
            const StepHook hook([&](int step, const QString &) {
                if (std::exchange(firstStep, false) && waited)
                    checked.receive();
                if (stop.second > 0 && step == stop.second)
                    ::raise(SIGKILL);
                return 0;
            });
            return (stop.run == SecondRun::Commit ? scenario().run(*world) : recoverOnly(*world)) ? 0 : 1;
        });
        waits.closeWriting();
        checked.closeReading();

        // The first process ends before the second one changes anything when
        // the second one waits for it; otherwise the second one runs while
        // the first is held, and the first goes on after it.
        ChildEnd firstEnd;
        ChildEnd secondEnd;
        if (waits.receive() == 'W') {
            firstEnd = endFirst();
            checkClaim(*world, firstEnd, SecondRun::Commit, "the first run");
            checked.send('C');
            secondEnd = waitForChild(second);
            checkClaim(*world, secondEnd, stop.run, "the second run");
        } else {
            secondEnd = waitForChild(second);
            checkClaim(*world, secondEnd, stop.run, "the second run");
            firstEnd = endFirst();
            checkClaim(*world, firstEnd, SecondRun::Commit, "the first run");
        }
        EXPECT_FALSE(firstEnd.killed) << "the first run died";
        // Two whole runs of one change both succeed, in turn: the second
        // takes the first one's board as the board it changes.
        if (stop.run == SecondRun::Commit && !secondEnd.killed && !scenario().removes) {
            EXPECT_TRUE(firstEnd.succeeded && secondEnd.succeeded)
                << "first " << firstEnd.succeeded << ", second " << secondEnd.succeeded;
        }

        const std::optional<TreeShape> standing = shapeOf(board);
        EXPECT_TRUE(!standing || standing == m_old || standing == m_new)
            << "the board: " << describeShape(standing).toStdString();
        world->errors.clear();
        EXPECT_TRUE(scenario().run(*world)) << errorLines(world->errors).join('\n').toStdString();
        EXPECT_EQ(world->errors.errorCount(), 0) << errorLines(world->errors).join('\n').toStdString();
        checkInvariant(*world, standing == m_old || standing == m_new ? standing : m_old);
        EXPECT_EQ(world->outside(), outsideBefore) << "something outside the application changed";
    }
};

TEST_P(BoardPairTest, TwoProcessesOnOneApplicationChangeTheBoardInTurn)
{
    runClean();
    if (HasFatalFailure())
        return;
    // The second run is let finish, or killed at a step of those a whole
    // run takes (in the middle and at the last of them in the sample); a
    // step past its own end lets it finish.
    const QList<int> secondSteps = everyStep() ? QList<int>{0} + stepsToRun(m_steps)
                                               : QList<int>{0, qMax(1, m_steps / 2), m_steps};
    QList<PairStop> pairs;
    for (const int first : stepsToRun(m_steps, 3)) {
        for (const int second : secondSteps)
            pairs << PairStop{first, secondRun(), second};
    }
    const ::testing::TestResult &result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    QElapsedTimer timer;
    timer.start();
    int failing = 0;
    for (const PairStop &pair : std::as_const(pairs)) {
        SCOPED_TRACE(pair.describe() + " of " + std::to_string(m_steps));
        const int failuresBefore = result.total_part_count();
        runPair(pair);
        failing += result.total_part_count() > failuresBefore ? 1 : 0;
    }
    {
        std::printf("[ pairs    ] %s, second %s: %d steps of the layer, %lld pairs run, %d failing, in %lld ms\n",
                    scenario().name, secondRun() == SecondRun::Commit ? "commit" : "recovery", m_steps,
                    qlonglong(pairs.size()), failing, timer.elapsed());
    }
}

INSTANTIATE_TEST_SUITE_P(BoardPairs, BoardPairTest,
                         ::testing::Combine(::testing::Range(0, 3),
                                            ::testing::Values(SecondRun::Commit, SecondRun::Recovery)),
                         [](const ::testing::TestParamInfo<std::tuple<int, SecondRun>> &info) {
                             return std::string(scenarioAt(std::get<0>(info.param)).name)
                                    + (std::get<1>(info.param) == SecondRun::Commit ? "_SecondCommit"
                                                                                     : "_SecondRecovery");
                         });

// The lock itself: how a commit meets another one, and what stands in the
// lock file's place.
class CommitLockTest : public ::testing::Test
{
protected:
    CommitLockTest()
    {
        world.open();
        holder = startChild([this] {
            held.closeReading();
            release.closeWriting();
            QString why;
            const auto lock = ApplicationCommitLock::take(world.app({}), std::chrono::milliseconds(0), {}, why);
            if (!lock)
                return 1;
            held.send('H');
            release.receive();
            return 0;
        });
        held.closeWriting();
        release.closeReading();
        EXPECT_EQ(held.receive(), 'H') << "the other process never took the lock";
    }
    ~CommitLockTest() override
    {
        release.send('R');
        waitForChild(holder);
    }

    BoardWorld world;
    Pipe held;
    Pipe release;
    pid_t holder = -1;
};

TEST_F(CommitLockTest, ACommitWaitsForAnotherOneAndFailsClearlyWhenItDoesNotEnd)
{
    world.manager->removeBsp(QDir(world.app("bsps/TARGET_KIT_B")));
    const std::optional<TreeShape> before = shapeOf(world.app("bsps"));
    world.manager->setCommitLockWait(std::chrono::milliseconds(0));
    EXPECT_FALSE(world.manager->commit(true, nullptr));
    // Nothing changed; the log names the folder it waited for, and why it
    // gave up.
    EXPECT_EQ(shapeOf(world.app("bsps")), before);
    const QString reported = errorLines(world.errors).join('\n');
    const QString application = QDir::cleanPath(world.app({}));
    EXPECT_TRUE(reported.contains(QStringLiteral("waiting for it to end")) && reported.contains(application))
        << reported.toStdString();
    EXPECT_TRUE(reported.contains(QStringLiteral("did not end"))) << reported.toStdString();

    // Once the other one ends, the wait ends with it.
    world.errors.clear();
    world.manager->setCommitLockWait(pairLockWait);
    ApplicationCommitLock::setWaitHookForTesting([this] { release.send('R'); });
    EXPECT_TRUE(world.manager->lockApplication()) << errorLines(world.errors).join('\n').toStdString();
    ApplicationCommitLock::setWaitHookForTesting({});
    world.manager->unlockApplication();
}

// A wait that ends without the lock, by its bound or by a cancel: the commit
// ends failed once, says why once, and changed nothing.
TEST_F(CommitLockTest, AWaitThatEndsWithoutTheLockFailsTheCommitOnce)
{
    struct Case
    {
        const char *name;
        std::chrono::milliseconds wait;
        bool cancel;
        const char *reason;
    };
    const Case cases[] = {
        {"the wait's bound", std::chrono::milliseconds(0), false, "did not end within 0 seconds"},
        {"a cancel", std::chrono::minutes(1), true, "cancelled while it waited"},
    };
    world.manager->removeBsp(QDir(world.app("bsps/TARGET_KIT_B")));
    const std::optional<TreeShape> before = shapeOf(world.app("bsps"));
    int ends = 0;
    QObject::connect(world.manager.get(), &ProjectChangeMgr::commitDone, [&](bool success) {
        EXPECT_FALSE(success);
        ++ends;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        world.errors.clear();
        ends = 0;
        world.manager->setCommitLockWait(c.wait);
        const LvxCancelToken::ptr_t token = LvxCancelToken::create();
        if (c.cancel)
            ApplicationCommitLock::setWaitHookForTesting([&] { token->cancel(); });
        EXPECT_FALSE(world.manager->commit(true, token));
        ApplicationCommitLock::setWaitHookForTesting({});
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(shapeOf(world.app("bsps")), before);
        const QString reported = errorLines(world.errors).join('\n');
        EXPECT_EQ(world.errors.errorCount(), 1) << reported.toStdString();
        EXPECT_EQ(reported.count(QString::fromLatin1(c.reason)), 1) << reported.toStdString();
    }
}

TEST_F(CommitLockTest, TheLockGoesWithAKilledHolder)
{
    ::kill(holder, SIGKILL);
    EXPECT_TRUE(waitForChild(holder).killed);
    holder = startChild([] { return 0; }); // for the teardown
    world.manager->setCommitLockWait(pairLockWait);
    EXPECT_TRUE(world.manager->lockApplication()) << errorLines(world.errors).join('\n').toStdString();
    world.manager->unlockApplication();
}

// Two managers of one program on one application (two of its projects, or
// two windows on one): a commit's end is posted to the thread it runs on, so
// the second commit must wait for it without holding that thread up.
TEST(CommitLockInOneProcess, ASecondCommitWaitsForTheFirstAndThenRuns)
{
    BoardWorld world;
    world.open();
    QueryAPIErrorList secondErrors;
    ProjectChangeMgr second(world.logger, secondErrors, *world.project, nullptr, GitQuietPolicy(1), 0, QString());
    second.reloadWorkingState();
    ProjectChangeMgrTestAccess::setTreeRemover(second, removeOnTheLayer);
    // Long enough for the first commit on any machine; a wait that holds the
    // thread up gives up after it.
    second.setCommitLockWait(std::chrono::minutes(1));
    second.removeBsp(QDir(world.app("bsps/TARGET_KIT_B")));
    int firstEnds = 0;
    QObject::connect(world.manager.get(), &ProjectChangeMgr::commitDone, [&] { ++firstEnds; });

    ASSERT_TRUE(world.manager->commit(false, nullptr));
    second.commit(true, nullptr);
    EXPECT_EQ(firstEnds, 1);
    const QString reported = errorLines(secondErrors).join('\n');
    EXPECT_TRUE(reported.contains(QStringLiteral("waiting for it to end"))) << reported.toStdString();
    EXPECT_FALSE(reported.contains(QStringLiteral("did not end"))) << reported.toStdString();
    EXPECT_FALSE(QFileInfo::exists(world.app("bsps/TARGET_KIT_B"))) << "the second commit never ran";
}

TEST(CommitLockFile, ALinkOrFolderInItsPlaceIsRefusedAndLeftAsItIs)
{
    BoardWorld world;
    const QString lockPath = world.app(QString::fromLatin1(ApplicationCommitLock::fileName()));
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        QFile::remove(lockPath);
        QDir().rmdir(lockPath);
        if (link)
            ASSERT_TRUE(QFile::link(world.home("user/precious.txt"), lockPath));
        else
            ASSERT_TRUE(QDir().mkdir(lockPath));
        const TreeShape outsideBefore = world.outside();
        QString why;
        EXPECT_FALSE(ApplicationCommitLock::take(world.app({}), std::chrono::milliseconds(0), {}, why));
        EXPECT_TRUE(why.contains(lockPath)) << why.toStdString();
        EXPECT_EQ(QFileInfo(lockPath).isSymLink(), link);
        EXPECT_EQ(world.outside(), outsideBefore);
    }
}

// A staging folder that stands (another run's) is never copied into.
TEST(StagingFolder, IsMadeNewAndNeverTakenOver)
{
    BoardWorld world;
    world.fixture.writeFile("bsps/.TARGET_KIT_A.staging/theirs.c", "another run's\n");
    const OutsideTree bsps = OutsideTree::open(world.app("bsps"));
    const StagedBoardFolder board(bsps, QStringLiteral("TARGET_KIT_A"), removeOnTheLayer);
    TreeResult made;
    EXPECT_FALSE(board.makeStaging(made).isOpen());
    EXPECT_EQ(made.error, EEXIST);
    EXPECT_EQ(shapeOf(world.app("bsps/.TARGET_KIT_A.staging")), (TreeShape{{"theirs.c", "F:another run's\n"}}));
}

} // namespace boardjournal

#pragma once

#include "foundation/designdata.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace norda::config_toolkit {

// The argument list a failed parse is rebuilt into, with the error text
// for the user.
struct ZvRecoveredArguments
{
    QStringList arguments;
    QString errorText;
    // An option that takes a value came last without one: nothing sensible
    // can be rebuilt, the program ends.
    bool missingValue = false;
};

// The configurator programs' command-line parser: Qt's parser with the
// shared option names, paths made absolute against a start folder, and a
// recovery from parse errors before Qt's own processing.
class ZvCommandLineParser
{
public:
    ZvCommandLineParser(const QString &description, bool addStandardOptions, const QDir &startDirectory);
    ZvCommandLineParser(const ZvCommandLineParser &) = delete;
    ZvCommandLineParser &operator=(const ZvCommandLineParser &) = delete;

    QCommandLineParser &parser() { return m_parser; }

    bool addOption(const QCommandLineOption &option);
    bool addOptions(const QList<QCommandLineOption> &options);
    bool isSet(const QCommandLineOption &option) const;
    bool isSet(const QString &name) const;
    QString value(const QString &name) const { return m_parser.value(name); }

    bool addDesignOption(bool positional);
    bool addConfigOption();
    bool addOutputDirOption();
    bool addLibraryOption(const QString &extra, bool hidden);
    bool addCleanOption();
    bool addNameOption();
    bool addAppDirOption(const QString &extra);
    bool addSetDeviceOption();
    bool addDeviceCheckOptions(const QString &mpnListHelp, const QString &mcuHelp, const QString &coprocessorsHelp);

    QString absolutePath(const QString &text) const;
    QString absolutePathValue(const QString &name) const;
    QString designFilePath() const;
    QStringList appDirValues(const QString &name) const;
    std::optional<ZvDeviceChecks> deviceChecks() const;

    int positionalCount() const { return m_positionalCount; }
    void setPositionalCount(int count) { m_positionalCount = count; }

    // Logs the command line, drops "@" arguments, recovers from a parse
    // error (with checkArguments) and lets Qt process the result, which ends
    // the process for help, version and a list that still fails.
    void process(const QStringList &arguments, bool checkArguments);
    void process(bool checkArguments);

    // The arguments a failed parse of `kept` is rebuilt into: the program
    // path, then every recognised option once, under the name it first
    // appeared with, with each of its values (empty ones too), then "--" and
    // the positional arguments. Empty error text when `kept` parses.
    ZvRecoveredArguments recoverArguments(const QStringList &kept);

    // The standard long option names, in their fixed order.
    static const QStringList &standardOptionNames();

    // Shows a parse error to the user of a graphical host, beside the text on
    // standard error. The widget layer installs it with its application
    // object; the command line has none.
    using ErrorPresenter = void (*)(const QString &title, const QString &text);
    static void setErrorPresenter(ErrorPresenter presenter);

private:
    // An option the last parse recognised, however many of its names it
    // appeared under.
    struct FoundOption
    {
        QString name; // the one it first appeared under
        qsizetype occurrences = 0;
    };

    bool takesValue(const QString &name) const;
    const QCommandLineOption *addedOption(const QString &name) const;
    QList<FoundOption> foundOptions() const;

    QCommandLineParser m_parser;
    QDir m_startDirectory;
    int m_positionalCount = 0;
    QSet<QString> m_addedNames;
    QList<QCommandLineOption> m_addedOptions;
};

// Every part of a list option's value: split at carriage returns, commas
// and blanks, empty parts dropped, each kept as written.
QStringList splitPartNumberList(const QString &text);

} // namespace norda::config_toolkit

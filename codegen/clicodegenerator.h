#pragma once

#include "codegen/configcodegenerator.h"
#include "foundation/status.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

class QDir;

namespace norda::config_toolkit {
class IZvConfigFileManager;
}

namespace norda::config_toolkit::config_hw::codegen {

// How long a run of the command-line generator may take to start and to
// finish; a killed one gets the finish time again to end.
struct ZvCliCodeGeneratorTimeouts
{
    std::chrono::milliseconds start{30000};
    std::chrono::milliseconds finish{30000};
};

// Generates or cleans code by running a configurator's command-line program
// for the configuration file of its manager. Each call runs the program to
// its end (or kills it) before it returns.
class ZvCliCodeGenerator : public QObject, public IZvConfigCodeGenerator
{
    Q_OBJECT

public:
    // An absolute tool path is the program. Otherwise the program lies beside
    // the running one: the tool path, or without one the running program's
    // name up to its first dot followed by "-cli".
    explicit ZvCliCodeGenerator(const QString &toolPath = QString(), QObject *parent = nullptr,
                                ZvCliCodeGeneratorTimeouts timeouts = {});

    ZvStatus clean(const QDir &outputFolder) override;
    ZvStatus generate(const QDir &outputFolder) override;

    virtual QStringList cleanArguments(const QDir &outputFolder) const;
    virtual QStringList generateArguments(const QDir &outputFolder) const;

    // Runs the program with "--config", the configuration file and the extra
    // arguments. A failure carries the command line and the program's merged
    // output, at most 16384 characters of both.
    ZvStatus runGenerator(const QStringList &extraArguments);

    const QString &programPath() const { return m_programPath; }
    const QString &configFilePath() const { return m_configFilePath; }
    void setConfigFilePath(const QString &path) { m_configFilePath = path; }

private:
    QString m_programPath;
    QString m_configFilePath;
    ZvCliCodeGeneratorTimeouts m_timeouts;
};

// A generator for the manager's configuration file, owned by the manager
// and attached to it.
ZvCliCodeGenerator *createCliCodeGenerator(IZvConfigFileManager *manager, const QString &toolPath,
                                           ZvCliCodeGeneratorTimeouts timeouts = {});

// Gives the manager the generator and keeps the generator on the manager's
// configuration file as it changes; the manager is left without a generator
// when the generator goes.
void attachCodeGenerator(ZvCliCodeGenerator *generator, IZvConfigFileManager *manager);

// In double quotes when it holds a blank or a tab, for the record of a run.
QString quoteArgument(const QString &text);
QStringList quoteArguments(const QStringList &texts);

} // namespace norda::config_toolkit::config_hw::codegen

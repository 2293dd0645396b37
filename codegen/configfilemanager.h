#pragma once

#include <QObject>
#include <QString>

namespace norda::config_toolkit {

namespace config_hw::codegen {
class IZvConfigCodeGenerator;
}

// The graphical shell's manager of one open configuration file, as far as
// code generation sees it.
class IZvConfigFileManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IZvConfigFileManager() override;

    // Null clears the generator. The manager does not own it.
    virtual void setCodeGenerator(config_hw::codegen::IZvConfigCodeGenerator *generator) = 0;
    virtual QString configFilePath() const = 0;

signals:
    void configFilePathModified();
};

} // namespace norda::config_toolkit

#pragma once

#include <QString>
#include <QStringList>

namespace norda::config_toolkit {

// The devices the command line expects in a design; also the device
// selection of a design that is created.
struct ZvDeviceChecks
{
    QString mcu;
    QStringList coprocessors;
    QStringList mpnList;

    // mpnList when given; otherwise the main part (when given) followed by
    // the coprocessors.
    QStringList deviceList() const;
};

// What a new document needs, as the prompts hand it to the file manager.
class ZvOpenNewFileData
{
public:
    // The answer that means "create it".
    static constexpr int accepted = 1;

    ZvOpenNewFileData(int result, const QString &path)
        : result(result)
        , path(path)
    {}
    virtual ~ZvOpenNewFileData() = default;

    ZvOpenNewFileData(const ZvOpenNewFileData &) = delete;
    ZvOpenNewFileData &operator=(const ZvOpenNewFileData &) = delete;

    int result;
    QString path;
};

// A new design: its part numbers, main device first.
class ZvDesignData : public ZvOpenNewFileData
{
public:
    ZvDesignData(int result, const QString &path, QStringList &&devices, QStringList &&extra)
        : ZvOpenNewFileData(result, path)
        , devices(std::move(devices))
        , extra(std::move(extra))
    {}

    QStringList devices;
    // Always empty where the data is built.
    QStringList extra;
};

} // namespace norda::config_toolkit

#pragma once

#include "foundation/records/protocolrecords.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace norda::config_toolkit {

// The external tool that produces a custom-tool parameter's value. Always
// made from a tool: its path and arguments, or its protocol record.
class LvxCustomToolView
{
public:
    LvxCustomToolView(QString path, QStringList cmdArgs);
    explicit LvxCustomToolView(const ::norda::config_hw::rpcapi::ParamCustomInfo &record);

    QString path() const { return m_path; }
    QStringList cmdArgs() const { return m_cmdArgs; }

    friend bool operator==(const LvxCustomToolView &, const LvxCustomToolView &) = default;

private:
    QString m_path;
    QStringList m_cmdArgs;
};

} // namespace norda::config_toolkit

Q_DECLARE_METATYPE(norda::config_toolkit::LvxCustomToolView)

#pragma once

#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace norda::config_toolkit::devicedb {

Q_NAMESPACE

enum class ZvDcSignalType { ANALOG = 0, DIGITAL = 1 };
Q_ENUM_NS(ZvDcSignalType)

enum class ZvDcDirection { INPUT = 0, OUTPUT = 1, IN_OUT = 2, ANY = 3 };
Q_ENUM_NS(ZvDcDirection)

enum class ZvDcRegisterType { UNDEFINED = 0, ROUTE_ENABLE = 1 };
Q_ENUM_NS(ZvDcRegisterType)

// The value of a key as the data files write it (case-sensitive); -1 with
// ok false for an unknown key.
int toDcDirection(const QString &key, bool *ok);
int toDcSignalType(const QString &key, bool *ok);
// The key of a value; empty for an unknown one.
QString dcDirectionName(int value);
QString dcSignalTypeName(int value);

// The value of exactly that key: no scope prefix, case-sensitive.
std::optional<int> metaEnumValue(const QMetaEnum &enumeration, QStringView key);

// Looked up by name in the namespace's meta-object on every call.
QMetaEnum dcDirectionEnum();
QMetaEnum dcSignalTypeEnum();

} // namespace norda::config_toolkit::devicedb

/*
 * Declares the value types of the expression system, each of which is both a check on payloads and
 * a target for conversions. A value holds a pointer to its type. Converting goes through the
 * target type's convert(), while the six from* hooks hold the rules for one source kind each, and
 * a concrete type supplies all six. There is no hook for error sources, since convert() hands
 * those back unchanged. Types are shared by address and do not change through this interface after
 * construction.
 */
#pragma once

#include "expr/exprkind.h"
#include "expr/exprvalue.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

namespace norda::config_toolkit::expressions {

// A forward declaration is enough here, and it avoids an include cycle, because the manager's
// header includes this one.
class ZvExprTypeMgr;

// A value type. Types are created and owned by a ZvExprTypeMgr and keep a
// pointer back to it, so operators can reach the manager's other types.
class ZvExprType
{
public:
    // The manager passes its own address while its constructor is still running, so the built-in
    // types are constructed before all of its type pointers are set. A constructor may store the
    // pointer but must not look up sibling types through it.
    ZvExprType(const ZvExprTypeMgr* manager, QString name, ZvExprKind kind);
    virtual ~ZvExprType() = default;
    // Values and the manager refer to a type by its address, so a copy would count as a different
    // type that no registry owns.
    ZvExprType(const ZvExprType&) = delete;
    ZvExprType& operator=(const ZvExprType&) = delete;

    // Dereferences without a check, so the manager pointer must not be null and the manager must
    // outlive the use of its types.
    const ZvExprTypeMgr& manager() const { return *m_manager; }
    const QString& name() const { return m_name; }
    ZvExprKind kind() const { return m_kind; }

    // Whether a payload can be held by this type.
    virtual bool isValid(const QVariant& payload) const = 0;
    // The hooks receive the whole value and not just its payload, so an implementation can also
    // reach the source's type and manager.
    virtual ZvExprValue fromBool(const ZvExprValue& source) const = 0;
    // Many enumerations can be registered side by side, each as its own type object; source.type()
    // tells which one a value belongs to.
    virtual ZvExprValue fromEnum(const ZvExprValue& source) const = 0;
    virtual ZvExprValue fromFloat(const ZvExprValue& source) const = 0;
    virtual ZvExprValue fromInt64(const ZvExprValue& source) const = 0;
    virtual ZvExprValue fromUint64(const ZvExprValue& source) const = 0;
    virtual ZvExprValue fromString(const ZvExprValue& source) const = 0;

    // The source converted into this type, or an error value. An error source
    // is returned as it is.
    ZvExprValue convert(const ZvExprValue& source) const;
    // "Unable to convert ..." for this type.
    ZvExprValue conversionError(const QVariant& payload) const;

protected:
    // The ZvExprValue constructor runs isValid() of this type on the payload, so a payload of the
    // wrong kind throws here and does not become an error value. The result points at this type
    // and must not outlive it.
    ZvExprValue make(QVariant payload) const { return ZvExprValue(this, std::move(payload)); }
    // The source converted by an intermediate type, then into this one.
    ZvExprValue via(const ZvExprType& intermediate, const ZvExprValue& source) const;

private:
    // Not owned: ownership runs the other way, from the manager's registry to the type.
    const ZvExprTypeMgr* m_manager;
    // Also the key under which the manager registers the type, so it has to be unique within one
    // manager.
    QString m_name;
    // Read through ZvExprValue::kind(), which decides whether operands are combined as float,
    // int64 or uint64.
    ZvExprKind m_kind;
};

class ZvExprTypeBool final : public ZvExprType
{
public:
    explicit ZvExprTypeBool(const ZvExprTypeMgr* manager);
    bool isValid(const QVariant& payload) const override;
    ZvExprValue fromBool(const ZvExprValue& source) const override;
    ZvExprValue fromEnum(const ZvExprValue& source) const override;
    ZvExprValue fromFloat(const ZvExprValue& source) const override;
    ZvExprValue fromInt64(const ZvExprValue& source) const override;
    ZvExprValue fromUint64(const ZvExprValue& source) const override;
    ZvExprValue fromString(const ZvExprValue& source) const override;
};

// The type behind ZvExprValue::isError(). The manager's makeError() builds its values with a
// QString message as payload, so isValid() has to accept a QString or reporting an error would
// itself throw.
class ZvExprTypeError final : public ZvExprType
{
public:
    explicit ZvExprTypeError(const ZvExprTypeMgr* manager);
    bool isValid(const QVariant& payload) const override;
    ZvExprValue fromBool(const ZvExprValue& source) const override;
    ZvExprValue fromEnum(const ZvExprValue& source) const override;
    ZvExprValue fromFloat(const ZvExprValue& source) const override;
    ZvExprValue fromInt64(const ZvExprValue& source) const override;
    ZvExprValue fromUint64(const ZvExprValue& source) const override;
    ZvExprValue fromString(const ZvExprValue& source) const override;
};

class ZvExprTypeFloat final : public ZvExprType
{
public:
    explicit ZvExprTypeFloat(const ZvExprTypeMgr* manager);
    bool isValid(const QVariant& payload) const override;
    ZvExprValue fromBool(const ZvExprValue& source) const override;
    ZvExprValue fromEnum(const ZvExprValue& source) const override;
    ZvExprValue fromFloat(const ZvExprValue& source) const override;
    ZvExprValue fromInt64(const ZvExprValue& source) const override;
    ZvExprValue fromUint64(const ZvExprValue& source) const override;
    ZvExprValue fromString(const ZvExprValue& source) const override;
};

class ZvExprTypeInt64 final : public ZvExprType
{
public:
    explicit ZvExprTypeInt64(const ZvExprTypeMgr* manager);
    bool isValid(const QVariant& payload) const override;
    ZvExprValue fromBool(const ZvExprValue& source) const override;
    ZvExprValue fromEnum(const ZvExprValue& source) const override;
    ZvExprValue fromFloat(const ZvExprValue& source) const override;
    ZvExprValue fromInt64(const ZvExprValue& source) const override;
    ZvExprValue fromUint64(const ZvExprValue& source) const override;
    ZvExprValue fromString(const ZvExprValue& source) const override;
};

// Arithmetic uses this type's kind only when both operands are uint64; a uint64 paired with an
// int64 is combined as int64.
class ZvExprTypeUint64 final : public ZvExprType
{
public:
    explicit ZvExprTypeUint64(const ZvExprTypeMgr* manager);
    bool isValid(const QVariant& payload) const override;
    ZvExprValue fromBool(const ZvExprValue& source) const override;
    ZvExprValue fromEnum(const ZvExprValue& source) const override;
    ZvExprValue fromFloat(const ZvExprValue& source) const override;
    ZvExprValue fromInt64(const ZvExprValue& source) const override;
    ZvExprValue fromUint64(const ZvExprValue& source) const override;
    ZvExprValue fromString(const ZvExprValue& source) const override;
};

class ZvExprTypeString final : public ZvExprType
{
public:
    explicit ZvExprTypeString(const ZvExprTypeMgr* manager);
    bool isValid(const QVariant& payload) const override;
    ZvExprValue fromBool(const ZvExprValue& source) const override;
    ZvExprValue fromEnum(const ZvExprValue& source) const override;
    ZvExprValue fromFloat(const ZvExprValue& source) const override;
    ZvExprValue fromInt64(const ZvExprValue& source) const override;
    ZvExprValue fromUint64(const ZvExprValue& source) const override;
    ZvExprValue fromString(const ZvExprValue& source) const override;
};

// An enumeration: named int values. Several names may share a value; the
// value then prints as the name that sorts last.
class ZvExprTypeEnum final : public ZvExprType
{
public:
    // Meant to be reached through ZvExprTypeMgr::addEnumType(), which rejects a name already in
    // use before it constructs the type.
    ZvExprTypeEnum(const ZvExprTypeMgr* manager, QString name, QMap<QString, int> enumerators);
    bool isValid(const QVariant& payload) const override;
    ZvExprValue fromBool(const ZvExprValue& source) const override;
    ZvExprValue fromEnum(const ZvExprValue& source) const override;
    ZvExprValue fromFloat(const ZvExprValue& source) const override;
    ZvExprValue fromInt64(const ZvExprValue& source) const override;
    ZvExprValue fromUint64(const ZvExprValue& source) const override;
    ZvExprValue fromString(const ZvExprValue& source) const override;

    // The enumerator name of a value of this enumeration, else its payload text.
    QString valueText(const ZvExprValue& value) const;

private:
    ZvExprValue fromFloatValue(const ZvExprValue& value) const;

    // Keeps every name, including those that share a value, while the reverse hash has room for
    // one name per value. With A=1 and B=1 both names are found here, but 1 prints as B.
    QMap<QString, int> m_valuesByName;
    QHash<int, QString> m_namesByValue;
};

} // namespace norda::config_toolkit::expressions

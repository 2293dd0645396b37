#pragma once

#include "expr/exprtype.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <memory>

namespace norda::config_toolkit::expressions {

// Creates and owns the value types. Types point back to their manager, so a
// manager is neither copied nor moved.
class ZvExprTypeMgr
{
public:
    ZvExprTypeMgr();
    virtual ~ZvExprTypeMgr();
    ZvExprTypeMgr(const ZvExprTypeMgr&) = delete;
    ZvExprTypeMgr& operator=(const ZvExprTypeMgr&) = delete;

    const ZvExprType* boolType() const { return m_boolType; }
    const ZvExprType* errorType() const { return m_errorType; }
    const ZvExprType* floatType() const { return m_floatType; }
    const ZvExprType* int64Type() const { return m_int64Type; }
    const ZvExprType* uint64Type() const { return m_uint64Type; }
    const ZvExprType* stringType() const { return m_stringType; }

    // The registered type of that (case-sensitive) name, or null.
    const ZvExprType* findType(const QString& name) const;
    // Registers an enumeration; throws std::runtime_error for a name in use.
    const ZvExprTypeEnum* addEnumType(const QString& name, const QMap<QString, int>& enumerators);

    // An error value with the message, typed with this manager's error type.
    ZvExprValue makeError(const QString& message) const;

private:
    template<typename T>
    const ZvExprType* registerType(std::shared_ptr<T> type);

    const ZvExprType* m_boolType = nullptr;
    const ZvExprType* m_errorType = nullptr;
    const ZvExprType* m_floatType = nullptr;
    const ZvExprType* m_int64Type = nullptr;
    const ZvExprType* m_uint64Type = nullptr;
    const ZvExprType* m_stringType = nullptr;
    QHash<QString, std::shared_ptr<ZvExprType>> m_registry;
};

} // namespace norda::config_toolkit::expressions

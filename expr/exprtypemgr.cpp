/*
 * Creates the six built-in types, adds enumerations on request and finds types by name. The
 * registry's shared pointers own the types, while the raw pointers kept beside it are shortcuts
 * that stay valid as long as the registry entry does.
 */
#include "expr/exprtypemgr.h"

#include <stdexcept>

namespace norda::config_toolkit::expressions {

ZvExprTypeMgr::ZvExprTypeMgr()
{
    m_boolType = registerType(std::make_shared<ZvExprTypeBool>(this));
    m_errorType = registerType(std::make_shared<ZvExprTypeError>(this));
    m_floatType = registerType(std::make_shared<ZvExprTypeFloat>(this));
    m_int64Type = registerType(std::make_shared<ZvExprTypeInt64>(this));
    m_uint64Type = registerType(std::make_shared<ZvExprTypeUint64>(this));
    m_stringType = registerType(std::make_shared<ZvExprTypeString>(this));
}

ZvExprTypeMgr::~ZvExprTypeMgr() = default;

template<typename T>
const ZvExprType* ZvExprTypeMgr::registerType(std::shared_ptr<T> type)
{
    const ZvExprType* raw = type.get();
    // The raw pointer is taken beforehand because the move empties the shared pointer.
    m_registry.insert(raw->name(), std::move(type));
    return raw;
}

const ZvExprType* ZvExprTypeMgr::findType(const QString& name) const
{
    const auto it = m_registry.constFind(name);
    return it == m_registry.constEnd() ? nullptr : it->get();
}

const ZvExprTypeEnum* ZvExprTypeMgr::addEnumType(const QString& name,
                                                 const QMap<QString, int>& enumerators)
{
    // Checked first because QHash::insert would replace the entry and release the older type,
    // which existing values may still point to.
    if (m_registry.contains(name))
        throw std::runtime_error(QStringLiteral("Cannot add duplicate type \"%1\"").arg(name).toStdString());
    auto type = std::make_shared<ZvExprTypeEnum>(this, name, enumerators);
    const ZvExprTypeEnum* raw = type.get();
    registerType(std::move(type));
    return raw;
}

ZvExprValue ZvExprTypeMgr::makeError(const QString& message) const
{
    return ZvExprValue(m_errorType, message);
}

} // namespace norda::config_toolkit::expressions

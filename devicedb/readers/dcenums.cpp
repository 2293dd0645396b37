/*
 * Translates between enum keys and their numbers through Qt's meta-objects. The direction and
 * signal type conversions share descriptors cached on first use, while metaEnumValue works on a
 * descriptor the caller passes in.
 */
#include "devicedb/readers/dcenums.h"

namespace norda::config_toolkit::devicedb {

namespace {

QMetaEnum enumeratorNamed(const char *name)
{
    const QMetaObject &meta = staticMetaObject;
    return meta.enumerator(meta.indexOfEnumerator(name));
}

// An unknown key gives -1 and not 0, since 0 is a real value in both enums used here (INPUT and
// ANALOG). The ok pointer may be null.
int valueOfKey(const QMetaEnum &enumeration, const QString &key, bool *ok)
{
    bool found = false;
    const int value = enumeration.keyToValue(key.toUtf8().constData(), &found);
    if (ok)
        *ok = found;
    return found ? value : -1;
}

const QMetaEnum &directionEnumOnce()
{
    static const QMetaEnum enumeration = QMetaEnum::fromType<ZvDcDirection>();
    return enumeration;
}

const QMetaEnum &signalTypeEnumOnce()
{
    static const QMetaEnum enumeration = QMetaEnum::fromType<ZvDcSignalType>();
    return enumeration;
}

} // namespace

int toDcDirection(const QString &key, bool *ok)
{
    return valueOfKey(directionEnumOnce(), key, ok);
}

int toDcSignalType(const QString &key, bool *ok)
{
    return valueOfKey(signalTypeEnumOnce(), key, ok);
}

QString dcDirectionName(int value)
{
    // For an unknown value valueToKey returns a null pointer, which fromLatin1 turns into a null
    // string.
    return QString::fromLatin1(directionEnumOnce().valueToKey(value));
}

QString dcSignalTypeName(int value)
{
    return QString::fromLatin1(signalTypeEnumOnce().valueToKey(value));
}

// Compares the keys one by one because keyToValue would also accept a scoped key.
std::optional<int> metaEnumValue(const QMetaEnum &enumeration, QStringView key)
{
    for (int i = 0; i < enumeration.keyCount(); ++i) {
        if (key == QLatin1String(enumeration.key(i)))
            return enumeration.value(i);
    }
    return std::nullopt;
}

QMetaEnum dcDirectionEnum()
{
    return enumeratorNamed("ZvDcDirection");
}

QMetaEnum dcSignalTypeEnum()
{
    return enumeratorNamed("ZvDcSignalType");
}

} // namespace norda::config_toolkit::devicedb

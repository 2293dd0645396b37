#pragma once

#include <QList>
#include <QMetaMethod>
#include <QObject>

#include <functional>
#include <memory>

namespace lvxtest {

// One own method of a class, at its index among the class's own methods
// (signals first, in declaration order, then slots).
struct MetaMethodRow
{
    QMetaMethod::MethodType type;
    QMetaMethod::Access access;
    // Normalised signature, e.g. "finishStep(int,QString,bool)".
    const char *signature;
    // Declared parameter names, in order ("" for an unnamed one).
    QList<QByteArray> parameterNames;
    // Declared const (the meta-object records it).
    bool isConst = false;
};

// `row` for a method declared const.
inline MetaMethodRow declaredConst(MetaMethodRow row)
{
    row.isConst = true;
    return row;
}

// What a class's meta-object must say about itself.
struct MetaObjectRow
{
    const QMetaObject *metaObject;
    const char *className;
    // The superclass recorded in the meta-object; nullptr for none.
    const char *superClassName;
    // Exactly the class's own methods.
    QList<MetaMethodRow> methods;
    // Makes an instance for the checks that need one; empty when the class
    // cannot be created on its own (an interface).
    std::function<std::unique_ptr<QObject>()> create;
    // Further names an instance's meta-object cast answers (non-QObject
    // bases), and names it must refuse.
    QList<const char *> castsTo;
    QList<const char *> refusesCastsTo;
};

// Adds a GoogleTest failure for every way the class differs from `row`.
// `ownProperties` of its own are allowed; the caller checks them itself.
void expectMetaObjectConforms(const MetaObjectRow &row, int ownProperties = 0);

// What the meta-type system registered for a type's values. (Qt 6.4 lacks
// QMetaType::isDefaultConstructible and its siblings.)
struct MetaTypeOperations
{
    bool defaultConstruct = false;
    bool copy = false;
    bool move = false;
    bool destroy = false;
    bool equals = false;
    bool lessThan = false;
    bool debugStream = false;
    bool dataStream = false;

    bool operator==(const MetaTypeOperations &) const = default;
};

MetaTypeOperations metaTypeOperations(const QMetaType &type);

// The meta-type of a QObject class itself, as its meta-object registers it:
// known by the class name, destroyable, never copied or moved, and made
// without arguments exactly when `creatable`.
void expectClassMetaType(const QMetaObject &metaObject, bool creatable);

struct MetaEnumKey
{
    const char *key;
    quint64 value;
};

struct MetaEnumRow
{
    QMetaEnum metaEnum;
    const char *enclosingClassName;
    bool scoped;
    bool flag;
    // Every key, in order.
    QList<MetaEnumKey> keys;
    // Values that have no key.
    QList<int> valuesWithoutKey;
};

void expectMetaEnumConforms(const MetaEnumRow &row);

} // namespace lvxtest

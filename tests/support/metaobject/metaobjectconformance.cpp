/*
 * Compares what Qt's meta-object system records about classes, their methods, their meta-types and
 * enums with rows written by hand, and reports each difference as a GoogleTest failure. Pointers
 * and validity are asserted, which ends that check, because the lines after them would use a null
 * or invalid object. The other comparisons are expectations, so one run can list several
 * differences. Class checks first compare the static meta-object and then, where the row can
 * create one, a live instance.
 */
#include "support/metaobject/metaobjectconformance.h"

#include <gtest/gtest.h>

#include <QMetaEnum>

#include <cstring>
#include <string>

namespace lvxtest {

namespace {

const char *methodTypeName(QMetaMethod::MethodType type)
{
    switch (type) {
    case QMetaMethod::Signal:
        return "signal";
    case QMetaMethod::Slot:
        return "slot";
    case QMetaMethod::Method:
        return "method";
    case QMetaMethod::Constructor:
        return "constructor";
    }
    // Reached only by a value outside the enumeration; the switch names its cases without a
    // default.
    return "?";
}

const char *accessName(QMetaMethod::Access access)
{
    switch (access) {
    case QMetaMethod::Private:
        return "private";
    case QMetaMethod::Protected:
        return "protected";
    case QMetaMethod::Public:
        return "public";
    }
    return "?";
}

// Puts access, kind and signature in one line, such as "public slot openUrl(QUrl)", so a single
// comparison covers the three and a failure shows them together.
std::string describe(const QMetaMethod &method)
{
    return std::string(accessName(method.access())) + ' ' + methodTypeName(method.methodType()) + ' '
           + method.methodSignature().toStdString();
}

std::string describe(const MetaMethodRow &row)
{
    return std::string(accessName(row.access)) + ' ' + methodTypeName(row.type) + ' ' + row.signature;
}

void expectMethodConforms(const QMetaMethod &method, const MetaMethodRow &row)
{
    EXPECT_EQ(describe(method), describe(row));
    EXPECT_EQ(method.parameterNames(), row.parameterNames) << describe(row);
    EXPECT_EQ(method.isConst(), row.isConst) << describe(row);
    EXPECT_EQ(method.revision(), 0) << describe(row);
    // Every declared parameter type is known to the meta-type system or is a
    // reference answered by direct calls only.
    for (int i = 0; i < method.parameterCount(); ++i) {
        const QByteArray type = method.parameterTypeName(i);
        // Normalised names drop const references, so a trailing & marks a reference to a non-const
        // value. Such a type has no meta-type id to look up.
        if (!type.endsWith('&')) {
            EXPECT_NE(method.parameterMetaType(i).id(), 0) << describe(row) << " parameter " << type.toStdString();
        }
    }
}

} // namespace

void expectMetaObjectConforms(const MetaObjectRow &row, int ownProperties)
{
    SCOPED_TRACE(row.className);
    ASSERT_NE(row.metaObject, nullptr);
    const QMetaObject &meta = *row.metaObject;
    EXPECT_STREQ(meta.className(), row.className);
    if (row.superClassName) {
        ASSERT_NE(meta.superClass(), nullptr);
        EXPECT_STREQ(meta.superClass()->className(), row.superClassName);
        // Method indexes run through the whole inheritance chain. If the superclass chain has 5
        // methods, this class's own must start at index 5.
        EXPECT_EQ(meta.methodOffset(), meta.superClass()->methodCount());
    } else {
        EXPECT_EQ(meta.superClass(), nullptr);
    }

    // Nothing published besides the methods (and the properties named).
    EXPECT_EQ(meta.propertyCount() - meta.propertyOffset(), ownProperties);
    // A count equal to its offset means the class adds none of its own; inherited ones lie below
    // the offset.
    EXPECT_EQ(meta.classInfoCount(), meta.classInfoOffset());
    EXPECT_EQ(meta.enumeratorCount(), meta.enumeratorOffset());
    EXPECT_EQ(meta.constructorCount(), 0);

    const int own = meta.methodCount() - meta.methodOffset();
    EXPECT_EQ(own, row.methods.size());
    // Stops at the shorter of the two lists. A differing count was already reported above, and
    // neither list is read past its end.
    for (int i = 0; i < std::min<int>(own, row.methods.size()); ++i) {
        SCOPED_TRACE(i);
        expectMethodConforms(meta.method(meta.methodOffset() + i), row.methods[i]);
    }

    if (!row.create) {
        EXPECT_TRUE(row.castsTo.isEmpty()) << "casts need an instance";
        return;
    }
    const std::unique_ptr<QObject> object = row.create();
    ASSERT_NE(object, nullptr);
    // Compares addresses: the instance must answer with this very meta-object, not with one
    // inherited from a base class.
    EXPECT_EQ(object->metaObject(), &meta);
    for (const QMetaObject *base = &meta; base; base = base->superClass()) {
        EXPECT_TRUE(object->inherits(base->className())) << base->className();
        EXPECT_NE(object->qt_metacast(base->className()), nullptr) << base->className();
    }
    for (const char *name : row.castsTo)
        EXPECT_NE(object->qt_metacast(name), nullptr) << name;
    for (const char *name : row.refusesCastsTo)
        EXPECT_EQ(object->qt_metacast(name), nullptr) << name;
}

MetaTypeOperations metaTypeOperations(const QMetaType &type)
{
    const QtPrivate::QMetaTypeInterface *iface = type.iface();
    // An invalid meta-type has no interface; every operation is then reported as absent.
    if (!iface)
        return {};
    // The values follow the field order of MetaTypeOperations, so a field moved there has to move
    // here too. Streaming counts only when both directions exist.
    return {iface->defaultCtr != nullptr, iface->copyCtr != nullptr,   iface->moveCtr != nullptr,
            // Trivially destructible types need no destructor.
            iface->dtor != nullptr || !(type.flags() & QMetaType::NeedsDestruction), iface->equals != nullptr,    iface->lessThan != nullptr,
            iface->debugStream != nullptr, iface->dataStreamOut != nullptr && iface->dataStreamIn != nullptr};
}

void expectClassMetaType(const QMetaObject &metaObject, bool creatable)
{
    SCOPED_TRACE(metaObject.className());
    const QMetaType type = metaObject.metaType();
    ASSERT_TRUE(type.isValid());
    EXPECT_STREQ(type.name(), metaObject.className());
    const MetaTypeOperations operations = metaTypeOperations(type);
    EXPECT_TRUE(operations.destroy);
    EXPECT_FALSE(operations.copy);
    EXPECT_FALSE(operations.move);
    EXPECT_EQ(operations.defaultConstruct, creatable);
    if (creatable) {
        // Builds the object through the meta-type alone, on the heap, so it has to be given back
        // through destroy of the same type.
        void *made = type.create();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(static_cast<QObject *>(made)->metaObject(), &metaObject);
        type.destroy(made);
    }
}

void expectMetaEnumConforms(const MetaEnumRow &row)
{
    const QMetaEnum &metaEnum = row.metaEnum;
    SCOPED_TRACE(metaEnum.name());
    ASSERT_TRUE(metaEnum.isValid());
    EXPECT_STREQ(metaEnum.enclosingMetaObject()->className(), row.enclosingClassName);
    EXPECT_EQ(metaEnum.isScoped(), row.scoped);
    EXPECT_EQ(metaEnum.isFlag(), row.flag);
    EXPECT_EQ(metaEnum.keyCount(), row.keys.size());
    for (int i = 0; i < std::min<int>(metaEnum.keyCount(), row.keys.size()); ++i) {
        EXPECT_STREQ(metaEnum.key(i), row.keys[i].key) << i;
        // QMetaEnum gives values as int. A flag of 0x80000000 comes back as -2147483648 and equals
        // the row's 2147483648 only after both are cut to 32 unsigned bits.
        EXPECT_EQ(static_cast<quint32>(metaEnum.value(i)), row.keys[i].value) << row.keys[i].key;
        // keyToValue returns -1 for an unknown key, which could also be a real value, so the flag
        // decides whether the key was found.
        bool found = false;
        EXPECT_EQ(static_cast<quint32>(metaEnum.keyToValue(row.keys[i].key, &found)), row.keys[i].value);
        EXPECT_TRUE(found) << row.keys[i].key;
    }
    for (int value : row.valuesWithoutKey)
        EXPECT_EQ(metaEnum.valueToKey(value), nullptr) << value;
}

} // namespace lvxtest

/*
 * Renders initialised arrays and structs as C text from a tree of child writers. The add methods
 * fill the tree, choosing flags that tell a nested writer whether it stands under a member name or
 * by position. The outermost writer then emits the declaration and calls its children's source
 * text recursively, one indent level deeper each time. Header text comes from the outermost
 * variable alone, since nested initialisers are reached just through their source text.
 */
#include "codegen/codewritercomplex.h"

#include "codegen/codewriterguard.h"
#include "codegen/codewriters.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>

#include <utility>

namespace norda::config_toolkit::codegen {

namespace {

using varentek::lvx::shared_toolkit::loggingCategoryLocal;

QString childrenText(const ZvCodeWriterList &children, int indent)
{
    QString text;
    // A named variable is needed because sourceText() takes the indent by non-const reference.
    int childIndent = indent + 1;
    for (const std::unique_ptr<IZvCodeWriter> &child : children)
        text += child->sourceText(childIndent);
    return text;
}

// "{", the children one level deeper, and the closing line.
QString bracedChildren(const ZvCodeWriterList &children, int indent, const QString &closing)
{
    return indentLine(indent, QStringLiteral("{")) + childrenText(children, indent) + indentLine(indent, closing);
}

// A nested initialiser takes no type, qualifiers or attribute of its own.
std::optional<QString> nestedAttribute()
{
    // Present but empty, which attributeSuffix() treats like an absent attribute.
    return QString();
}

} // namespace

// The inArray flag matters only together with nested, where it drops the ".name =" line.
ZvCodeWriterArray::ZvCodeWriterArray(QString type, QString name, std::optional<QString> attribute, bool isConst,
                                     bool exported, bool nested, bool inArray, QString size)
    : m_type(std::move(type))
    , m_name(std::move(name))
    , m_attribute(std::move(attribute))
    , m_isConst(isConst)
    , m_exported(exported)
    , m_nested(nested)
    , m_inArray(inArray)
    , m_size(std::move(size))
{}

// The flags after the attribute read: not const, exported, nested, not an array of structs, inside
// an array. The last one makes the struct render as bare braces, so its name never reaches the
// output.
ZvCodeWriterStruct *ZvCodeWriterArray::addStruct(QString name, QString guard)
{
    return appendGuarded(m_children, guard,
                         std::make_unique<ZvCodeWriterStruct>(QString(), std::move(name), nestedAttribute(), false,
                                                              true, true, false, true));
}

void ZvCodeWriterArray::addMember(QString, QString, QString)
{
}

// Nested and inside an array, so this child is written by position; its size still counts, as
// dimensions() of the parent appends it.
ZvCodeWriterArray *ZvCodeWriterArray::addArray(QString name, QString size, QString guard)
{
    return appendGuarded(m_children, guard,
                         std::make_unique<ZvCodeWriterArray>(QString(), std::move(name), nestedAttribute(), false,
                                                             true, true, true, std::move(size)));
}

void ZvCodeWriterArray::addElement(QString value, QString guard)
{
    appendGuarded(m_children, guard, std::make_unique<ZvCodeWriterArrayElement>(std::move(value)));
}

// Works recursively: size "2" with two array children of size "3" gives "[2][3]". Without children
// the declared size is the whole answer, and no check runs.
QString ZvCodeWriterArray::dimensions() const
{
    QString text = QStringLiteral("[%1]").arg(m_size);
    if (m_children.empty())
        return text;

    // An empty size leaves the count to the C compiler, so there is nothing to compare. Text that
    // is not a decimal number, such as a macro name, fails the conversion and is logged as well.
    // The result keeps the declared size in either case.
    if (!m_size.isEmpty()) {
        bool ok = false;
        const qulonglong declared = m_size.toULongLong(&ok, 10);
        if (!ok || declared != m_children.size()) {
            qCWarning(loggingCategoryLocal()).noquote()
                << QCoreApplication::translate("ZvCodeWriterArray", "Array %1 has an array size of %2 but %3 children.")
                       .arg(m_name, m_size, QString::number(m_children.size()));
        }
    }

    // The first array child sets the sub-dimension and later ones are only compared with it:
    // children "[3]" and "[4]" log an error and still yield "[3]". Children that are not arrays
    // are skipped, so a flat array adds nothing here.
    std::optional<QString> common;
    for (const std::unique_ptr<IZvCodeWriter> &child : m_children) {
        const auto *array = dynamic_cast<const ZvCodeWriterArray *>(child.get());
        if (!array)
            continue;
        const QString childDimensions = array->dimensions();
        if (!common) {
            common = childDimensions;
        } else if (childDimensions != *common) {
            qCCritical(loggingCategoryLocal()).noquote()
                << QCoreApplication::translate("ZvCodeWriterArray",
                                               "Array %1 has children with different array sizes (%2 and %3).")
                       .arg(m_name, *common, childDimensions);
        }
    }
    return text + common.value_or(QString());
}

QString ZvCodeWriterArray::headerText(int &indent) const
{
    // An array that is not exported stays private to the source file and gets no extern line.
    if (!m_exported)
        return {};
    return externDeclarationLine(indent, m_isConst, m_type, m_name + dimensions() + attributeSuffix(m_attribute));
}

QString ZvCodeWriterArray::sourceText(int &indent) const
{
    if (!m_nested) {
        // The multi-argument arg() substitutes in one pass, so a "%2" inside a type or name is not
        // expanded again.
        const QString declaration = QStringLiteral("%1%2 %3%4%5").arg(variableQualifiers(m_exported, m_isConst), m_type,
                                                                     m_name, dimensions(), attributeSuffix(m_attribute));
        // C before C23 does not allow empty braces, so an array without children is written as
        // "{0}", which zeroes all its elements.
        if (m_children.empty())
            return indentLine(indent, declaration + QStringLiteral(" = {0};"));
        return indentLine(indent, declaration + QStringLiteral(" =")) + bracedChildren(m_children, indent, QStringLiteral("};"));
    }
    // Under a struct the array is a designated initialiser, ".name = ...", ending in a comma
    // because siblings may follow; C accepts the comma after the last one too.
    if (!m_inArray) {
        if (m_children.empty())
            return indentLine(indent, QStringLiteral(".%1 = {0},").arg(m_name));
        return indentLine(indent, QStringLiteral(".%1 =").arg(m_name)) + bracedChildren(m_children, indent, QStringLiteral("},"));
    }
    // An empty positional element writes nothing at all.
    if (m_children.empty())
        return {};
    return bracedChildren(m_children, indent, QStringLiteral("},"));
}

ZvCodeWriterStruct::ZvCodeWriterStruct(QString type, QString name, std::optional<QString> attribute, bool isConst,
                                       bool exported, bool nested, bool isArray, bool inArray)
    : m_type(std::move(type))
    , m_name(std::move(name))
    , m_attribute(std::move(attribute))
    , m_isConst(isConst)
    , m_exported(exported)
    , m_nested(nested)
    , m_isArray(isArray)
    , m_inArray(inArray)
{}

// The final false marks a struct parent, so the child is written under its ".name =" line, unlike
// the one ZvCodeWriterArray::addStruct() creates.
ZvCodeWriterStruct *ZvCodeWriterStruct::addStruct(QString name, QString guard)
{
    return appendGuarded(m_children, guard,
                         std::make_unique<ZvCodeWriterStruct>(QString(), std::move(name), nestedAttribute(), false,
                                                              true, true, false, false));
}

void ZvCodeWriterStruct::addMember(QString name, QString value, QString guard)
{
    // Passes on whether this struct is an array, since that decides the form of the member's
    // designator; it is fixed when the member is added.
    appendGuarded(m_children, guard, std::make_unique<ZvCodeWriterMember>(std::move(name), std::move(value), m_isArray));
}

ZvCodeWriterArray *ZvCodeWriterStruct::addArray(QString name, QString size, QString guard)
{
    return appendGuarded(m_children, guard,
                         std::make_unique<ZvCodeWriterArray>(QString(), std::move(name), nestedAttribute(), false,
                                                             true, true, false, std::move(size)));
}

void ZvCodeWriterStruct::addElement(QString, QString)
{
}

QString ZvCodeWriterStruct::headerText(int &indent) const
{
    if (!m_exported)
        return {};
    // The header leaves the length open, so code including it can index the array but cannot apply
    // sizeof to it; the initialiser in the source fixes the length.
    const QString dimension = m_isArray ? QStringLiteral("[]") : QString();
    return externDeclarationLine(indent, m_isConst, m_type, m_name + dimension + attributeSuffix(m_attribute));
}

QString ZvCodeWriterStruct::sourceText(int &indent) const
{
    if (!m_nested) {
        const QString dimension = m_isArray ? QStringLiteral("[]") : QString();
        return indentLine(indent, QStringLiteral("%1%2 %3%4%5 =")
                                      .arg(variableQualifiers(m_exported, m_isConst), m_type, m_name, dimension,
                                           attributeSuffix(m_attribute)))
               + bracedChildren(m_children, indent, QStringLiteral("};"));
    }
    // A child named "pins" of a struct starts with ".pins =" before its braces; as an array
    // element it starts directly with the brace.
    QString text;
    if (!m_inArray)
        text = indentLine(indent, QStringLiteral(".%1 =").arg(m_name));
    return text + bracedChildren(m_children, indent, QStringLiteral("},"));
}

} // namespace norda::config_toolkit::codegen

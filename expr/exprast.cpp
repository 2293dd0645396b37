/*
 * Evaluates, prints and releases the syntax tree of an expression. Evaluation recurses from the
 * root: a node evaluates its children with the context and type manager it was given, then hands
 * the values to an operator function, a type or the context. Problems in the expression travel
 * upwards as error values, whereas an operator number or type name that a node does not know
 * throws ZvExprException. Printing takes the same route and writes a bracketed form with the
 * operator first. Nodes with children release them through destroyChildren, which keeps very deep
 * trees from exhausting the stack.
 */
#include "expr/exprast.h"

#include "expr/exprbudget.h"
#include "expr/exprcontext.h"
#include "expr/exprexception.h"
#include "expr/exproperators.h"
#include "expr/exprtypemgr.h"

#include <array>
#include <ostream>

namespace norda::config_toolkit::expressions {

namespace {

using BinaryFunction = ZvExprValue (*)(const ZvExprValue&, const ZvExprValue&);

// Keeps the printed name and the function of an operator in one row, so that print and evaluate
// use the same index.
struct BinaryOperatorEntry
{
    const char* printedName;
    BinaryFunction apply;
};

// Indexed by ZvExprAstBinaryOp::Operator.
const std::array<BinaryOperatorEntry, 25>& binaryOperators()
{
    // The order of the rows is the operator numbering, so a row inserted or moved shifts the
    // meaning of those after it. The array size is explicit: a forgotten row still compiles and
    // leaves a null function at the end. The "cat" row serves printing, since evaluate handles
    // concatenation before it reaches the table.
    static const std::array<BinaryOperatorEntry, 25> table{{
        {"&", &bitAndValues},
        {"|", &bitOrValues},
        {"^", &bitXorValues},
        {"==", &equalValues},
        {"!=", &notEqualValues},
        {"<", &lessValues},
        {">", &greaterValues},
        {"<=", &lessEqualValues},
        {">=", &greaterEqualValues},
        {"streq", &stringEqualValues},
        {"strne", &stringNotEqualValues},
        {"strlt", &stringLessValues},
        {"strgt", &stringGreaterValues},
        {"strle", &stringLessEqualValues},
        {"strge", &stringGreaterEqualValues},
        {"&&", &logicalAndValues},
        {"||", &logicalOrValues},
        {"+", &addValues},
        {"-", &subtractValues},
        {"*", &multiplyValues},
        {"/", &divideValues},
        {"%", &remainderValues},
        {"<<", &shiftLeftValues},
        {">>", &shiftRightValues},
        {"cat", &concatenateValues},
    }};
    return table;
}

// Indexed by the unary operator number, in the order complement, negation, logical not. The bound
// in ZvExprAstUnaryOp::print has to match the number of names.
const std::array<const char*, 3>& unaryOperatorNames()
{
    static const std::array<const char*, 3> names{"~", "-", "!"};
    return names;
}

std::ostream& operator<<(std::ostream& out, const QString& text)
{
    return out << text.toStdString();
}

// Leaves the node's own pointer null, so the node has nothing left to release when it is
// destroyed. The null test matters because that destructor visits the emptied pointers once more.
// workList must point to a ZvExprAstNodeList.
void moveIntoWorkList(ZvExprAstNodePtr& child, void* workList)
{
    if (child)
        static_cast<ZvExprAstNodeList*>(workList)->push_back(std::move(child));
}

void releaseNow(ZvExprAstNodePtr& child, void*)
{
    child.reset();
}

// Levels released by recursion before the work list takes over: ordinary
// trees never need it, and releasing them then allocates nothing.
constexpr int maxRecursiveReleaseDepth = 64;

} // namespace

// Has to be called from the destructor of each class that holds children. In the base destructor
// it would be too late: the derived members are gone by then, and the virtual call would reach the
// empty visitChildren below.
void IZvExprAstNode::destroyChildren()
{
    // A plain int per thread: trees that live in process-wide caches are
    // released at exit, after the thread's objects with destructors are gone.
    thread_local int recursionDepth = 0;
    // The counter covers nested destructors on this thread. In a chain of 100 nodes, the first 64
    // release their child by recursion, and the next one moves everything below it into the work
    // list.
    if (recursionDepth < maxRecursiveReleaseDepth) {
        ++recursionDepth;
        visitChildren(&releaseNow, nullptr);
        --recursionDepth;
        return;
    }
    ZvExprAstNodeList pending;
    visitChildren(&moveIntoWorkList, &pending);
    // Each node hands its children to the list before it dies, so the depth of the tree costs list
    // entries instead of stack frames.
    while (!pending.empty()) {
        ZvExprAstNodePtr node = std::move(pending.back());
        pending.pop_back();
        node->visitChildren(&moveIntoWorkList, &pending);
        // node goes here with no children left, so its destructor stays shallow
    }
}

// The default for leaves. A node type with children must override it and pass on every child, or
// evaluation still works but the work list misses that child and its subtree is released by
// recursion.
void IZvExprAstNode::visitChildren(ChildVisitor, void*)
{
}

ZvExprAstUnaryOp::ZvExprAstUnaryOp(int op, ZvExprAstNodePtr operand)
    : m_operator(op)
    , m_operand(std::move(operand))
{
}

ZvExprAstUnaryOp::~ZvExprAstUnaryOp()
{
    destroyChildren();
}

void ZvExprAstUnaryOp::visitChildren(ChildVisitor visit, void* context)
{
    visit(m_operand, context);
}

// An error operand is returned before the operator is looked at, so an unknown operator throws
// only when the operand evaluated properly.
ZvExprValue ZvExprAstUnaryOp::evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const
{
    const ZvExprValue operand = m_operand->evaluate(context, types);
    if (operand.isError())
        return operand;
    switch (m_operator) {
    case Complement: return complementValue(operand);
    case Negation: return negateValue(operand);
    case LogicalNot: return logicalNotValue(operand);
    default: throw ZvExprException(QStringLiteral("Unsupported unary operator"));
    }
}

std::ostream& ZvExprAstUnaryOp::print(std::ostream& out) const
{
    const char* name = m_operator >= 0 && m_operator < 3 ? unaryOperatorNames()[m_operator] : "?";
    out << "(" << name << " ";
    return m_operand->print(out) << ")";
}

ZvExprAstBinaryOp::ZvExprAstBinaryOp(int op, ZvExprAstNodePtr left, ZvExprAstNodePtr right)
    : m_operator(op)
    , m_left(std::move(left))
    , m_right(std::move(right))
{
}

ZvExprAstBinaryOp::~ZvExprAstBinaryOp()
{
    destroyChildren();
}

void ZvExprAstBinaryOp::visitChildren(ChildVisitor visit, void* context)
{
    visit(m_left, context);
    visit(m_right, context);
}

ZvExprValue ZvExprAstBinaryOp::evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const
{
    if (m_operator == Concatenate)
        return evaluateConcatenation(context, types);
    const ZvExprValue left = m_left->evaluate(context, types);
    // The left error wins: the right side is not evaluated, even for the logical operators.
    if (left.isError())
        return left;
    // Short-circuit on the payload's own truth, not on the bool conversion.
    if (m_operator == LogicalAnd && !left.value().toBool())
        return ZvExprValue(types.boolType(), false);
    if (m_operator == LogicalOr && left.value().toBool())
        return ZvExprValue(types.boolType(), true);
    const ZvExprValue right = m_right->evaluate(context, types);
    if (right.isError())
        return right;
    // Checked after both operands, so an error in either of them is returned before an unknown
    // operator can throw.
    if (m_operator < 0 || m_operator >= int(binaryOperators().size()))
        throw ZvExprException(QStringLiteral("Unsupported binary operator"));
    return binaryOperators()[m_operator].apply(left, right);
}

// a . b . c parses as (a . b) . c: the terms down the left side are taken in
// order into one text, evaluated and checked in the order that evaluating
// operator by operator takes them.
ZvExprValue ZvExprAstBinaryOp::evaluateConcatenation(IZvExprContext& context, const ZvExprTypeMgr& types) const
{
    std::vector<const IZvExprAstNode*> laterTerms; // the last first
    const ZvExprAstBinaryOp* link = this;
    // For a . b . c this collects c, then b, and stops with link at a . b, whose left side a is
    // the first term. Only the left side is unrolled; a bracketed concatenation on the right is
    // evaluated as a term of its own.
    for (;;) {
        laterTerms.push_back(link->m_right.get());
        const auto* left = dynamic_cast<const ZvExprAstBinaryOp*>(link->m_left.get());
        if (!left || left->m_operator != Concatenate)
            break;
        link = left;
    }
    ZvExprValue first = link->m_left->evaluate(context, types);
    if (first.isError())
        return first;
    ZvExprConcatenation text(std::move(first));
    // Walks the list backwards to restore the written order. The first error ends the loop, so the
    // terms after it are not evaluated.
    for (auto term = laterTerms.rbegin(); term != laterTerms.rend(); ++term) {
        const ZvExprValue value = (*term)->evaluate(context, types);
        if (value.isError())
            return value;
        text.append(value);
    }
    return text.result();
}

// a + b * c prints as "(+ a (* b c))". An unknown operator prints as "?" instead of throwing, so a
// tree that cannot be evaluated can still be shown.
std::ostream& ZvExprAstBinaryOp::print(std::ostream& out) const
{
    const bool known = m_operator >= 0 && m_operator < int(binaryOperators().size());
    out << "(" << (known ? binaryOperators()[m_operator].printedName : "?") << " ";
    m_left->print(out) << " ";
    return m_right->print(out) << ")";
}

ZvExprAstTernaryOp::ZvExprAstTernaryOp(ZvExprAstNodePtr condition, ZvExprAstNodePtr ifTrue,
                                       ZvExprAstNodePtr ifFalse)
    : m_condition(std::move(condition))
    , m_ifTrue(std::move(ifTrue))
    , m_ifFalse(std::move(ifFalse))
{
}

ZvExprAstTernaryOp::~ZvExprAstTernaryOp()
{
    destroyChildren();
}

void ZvExprAstTernaryOp::visitChildren(ChildVisitor visit, void* context)
{
    visit(m_condition, context);
    visit(m_ifTrue, context);
    visit(m_ifFalse, context);
}

ZvExprValue ZvExprAstTernaryOp::evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const
{
    // The evaluated condition goes to the conversion without an error test of its own, so the bool
    // type's convert must keep an error an error for the check below to catch it.
    const ZvExprValue condition = types.boolType()->convert(m_condition->evaluate(context, types));
    if (condition.isError())
        return condition;
    // Only the chosen branch is evaluated, so an error in the other one goes unnoticed. The result
    // keeps the type of its branch; the two are not brought to a common type.
    return (condition.value().toBool() ? m_ifTrue : m_ifFalse)->evaluate(context, types);
}

std::ostream& ZvExprAstTernaryOp::print(std::ostream& out) const
{
    out << "(if ";
    m_condition->print(out) << " then ";
    m_ifTrue->print(out) << " else ";
    return m_ifFalse->print(out) << ")";
}

ZvExprAstFunctionCall::ZvExprAstFunctionCall(QString name, ZvExprAstNodeList arguments)
    : m_name(std::move(name))
    , m_arguments(std::move(arguments))
{
}

ZvExprAstFunctionCall::~ZvExprAstFunctionCall()
{
    destroyChildren();
}

void ZvExprAstFunctionCall::visitChildren(ChildVisitor visit, void* context)
{
    for (ZvExprAstNodePtr& argument : m_arguments)
        visit(argument, context);
}

// Arguments are evaluated from left to right. Unlike the operators, a call does not stop at an
// error value: it is passed to the context's function along with the other arguments.
ZvExprValue ZvExprAstFunctionCall::evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const
{
    std::vector<ZvExprValue> values;
    values.reserve(m_arguments.size());
    // Once the evaluation is refused, a call only passes the refusal on: its
    // arguments can be hundreds of calls at their caps.
    const ZvExprBudget* budget = ZvExprBudget::current();
    for (const ZvExprAstNodePtr& argument : m_arguments) {
        values.push_back(argument->evaluate(context, types));
        if (budget && budget->refused())
            return types.makeError(budget->refusal());
    }
    // An empty result means that the context does not offer the function. A function that ran and
    // failed returns an error value, which goes to the caller as it is.
    if (std::optional<ZvExprValue> result = context.callFunction(types, m_name, values))
        return std::move(*result);
    return types.makeError(QStringLiteral("Unsupported function \"%1\"").arg(m_name));
}

std::ostream& ZvExprAstFunctionCall::print(std::ostream& out) const
{
    out << "(" << m_name;
    for (const ZvExprAstNodePtr& argument : m_arguments) {
        out << " ";
        argument->print(out);
    }
    return out << ")";
}

ZvExprAstTypeCast::ZvExprAstTypeCast(QString typeName, ZvExprAstNodePtr operand)
    : m_typeName(std::move(typeName))
    , m_operand(std::move(operand))
{
}

ZvExprAstTypeCast::~ZvExprAstTypeCast()
{
    destroyChildren();
}

void ZvExprAstTypeCast::visitChildren(ChildVisitor visit, void* context)
{
    visit(m_operand, context);
}

ZvExprValue ZvExprAstTypeCast::evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const
{
    // The type is looked up before the operand is evaluated, so an unknown type name throws even
    // where the operand would have given an error.
    const ZvExprType* type = types.findType(m_typeName);
    if (!type)
        throw ZvExprException(QStringLiteral("Unknown type \"%1\"").arg(m_typeName));
    const ZvExprValue operand = m_operand->evaluate(context, types);
    if (operand.isError())
        return operand;
    return type->convert(operand);
}

std::ostream& ZvExprAstTypeCast::print(std::ostream& out) const
{
    out << "(cast ";
    return m_operand->print(out) << " to " << m_typeName << ")";
}

ZvExprAstLiteral::ZvExprAstLiteral(ZvExprValue value)
    : m_value(std::move(value))
{
}

ZvExprValue ZvExprAstLiteral::evaluate(IZvExprContext&, const ZvExprTypeMgr&) const
{
    return m_value;
}

std::ostream& ZvExprAstLiteral::print(std::ostream& out) const
{
    return out << m_value.text();
}

ZvExprAstIdentifier::ZvExprAstIdentifier(QString identifier)
    : m_identifier(std::move(identifier))
{
}

// A name the context does not know gives an error value, not an exception, so it passes through
// the enclosing operators like other errors.
ZvExprValue ZvExprAstIdentifier::evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const
{
    if (std::optional<ZvExprValue> value = context.lookupIdentifier(types, m_identifier))
        return std::move(*value);
    return types.makeError(QStringLiteral("Undefined identifier \"%1\"").arg(m_identifier));
}

std::ostream& ZvExprAstIdentifier::print(std::ostream& out) const
{
    return out << m_identifier;
}

} // namespace norda::config_toolkit::expressions

#pragma once

#include "expr/exprvalue.h"

#include <QString>

#include <iosfwd>
#include <memory>
#include <vector>

namespace norda::config_toolkit::expressions {

class IZvExprContext;
class ZvExprTypeMgr;
class IZvExprAstNode;

using ZvExprAstNodePtr = std::unique_ptr<IZvExprAstNode>;
using ZvExprAstNodeList = std::vector<ZvExprAstNodePtr>;

// A node of a parsed expression. Evaluation never changes the tree, so one
// tree serves any number of evaluations.
class IZvExprAstNode
{
public:
    IZvExprAstNode() = default;
    virtual ~IZvExprAstNode() = default;
    IZvExprAstNode(const IZvExprAstNode&) = delete;
    IZvExprAstNode& operator=(const IZvExprAstNode&) = delete;

    // Most failures come back as error values; operator type errors and an
    // unknown cast type throw ZvExprException.
    virtual ZvExprValue evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const = 0;
    // The prefix form, for diagnostics.
    virtual std::ostream& print(std::ostream& out) const = 0;

protected:
    // Destroys the node's children: by plain recursion down to a fixed depth,
    // below that with a work list instead of a stack frame per level, so that
    // no tree is too deep to release. Nodes with children call it from their
    // destructors.
    void destroyChildren();

    using ChildVisitor = void (*)(ZvExprAstNodePtr& child, void* context);

private:
    // Calls visit with each child slot of the node; visit may take the child.
    virtual void visitChildren(ChildVisitor visit, void* context);
};

class ZvExprAstUnaryOp final : public IZvExprAstNode
{
public:
    enum Operator { Complement = 0, Negation = 1, LogicalNot = 2 };

    ZvExprAstUnaryOp(int op, ZvExprAstNodePtr operand);
    ~ZvExprAstUnaryOp() override;
    ZvExprValue evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const override;
    std::ostream& print(std::ostream& out) const override;

private:
    void visitChildren(ChildVisitor visit, void* context) override;

    int m_operator;
    ZvExprAstNodePtr m_operand;
};

class ZvExprAstBinaryOp final : public IZvExprAstNode
{
public:
    // The codes the parser gives each operator token.
    enum Operator {
        BitAnd = 0, BitOr, BitXor, Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
        StringEqual, StringNotEqual, StringLess, StringGreater, StringLessEqual, StringGreaterEqual,
        LogicalAnd, LogicalOr, Add, Subtract, Multiply, Divide, Remainder, ShiftLeft, ShiftRight,
        Concatenate,
    };

    ZvExprAstBinaryOp(int op, ZvExprAstNodePtr left, ZvExprAstNodePtr right);
    ~ZvExprAstBinaryOp() override;
    ZvExprValue evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const override;
    std::ostream& print(std::ostream& out) const override;

private:
    void visitChildren(ChildVisitor visit, void* context) override;
    ZvExprValue evaluateConcatenation(IZvExprContext& context, const ZvExprTypeMgr& types) const;

    int m_operator;
    ZvExprAstNodePtr m_left;
    ZvExprAstNodePtr m_right;
};

class ZvExprAstTernaryOp final : public IZvExprAstNode
{
public:
    ZvExprAstTernaryOp(ZvExprAstNodePtr condition, ZvExprAstNodePtr ifTrue, ZvExprAstNodePtr ifFalse);
    ~ZvExprAstTernaryOp() override;
    ZvExprValue evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const override;
    std::ostream& print(std::ostream& out) const override;

private:
    void visitChildren(ChildVisitor visit, void* context) override;

    ZvExprAstNodePtr m_condition;
    ZvExprAstNodePtr m_ifTrue;
    ZvExprAstNodePtr m_ifFalse;
};

class ZvExprAstFunctionCall final : public IZvExprAstNode
{
public:
    ZvExprAstFunctionCall(QString name, ZvExprAstNodeList arguments);
    ~ZvExprAstFunctionCall() override;
    ZvExprValue evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const override;
    std::ostream& print(std::ostream& out) const override;

private:
    void visitChildren(ChildVisitor visit, void* context) override;

    QString m_name;
    ZvExprAstNodeList m_arguments;
};

class ZvExprAstTypeCast final : public IZvExprAstNode
{
public:
    ZvExprAstTypeCast(QString typeName, ZvExprAstNodePtr operand);
    ~ZvExprAstTypeCast() override;
    ZvExprValue evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const override;
    std::ostream& print(std::ostream& out) const override;

private:
    void visitChildren(ChildVisitor visit, void* context) override;

    QString m_typeName;
    ZvExprAstNodePtr m_operand;
};

class ZvExprAstLiteral final : public IZvExprAstNode
{
public:
    explicit ZvExprAstLiteral(ZvExprValue value);
    ZvExprValue evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const override;
    std::ostream& print(std::ostream& out) const override;

private:
    ZvExprValue m_value;
};

class ZvExprAstIdentifier final : public IZvExprAstNode
{
public:
    explicit ZvExprAstIdentifier(QString identifier);
    ZvExprValue evaluate(IZvExprContext& context, const ZvExprTypeMgr& types) const override;
    std::ostream& print(std::ostream& out) const override;

private:
    QString m_identifier;
};

} // namespace norda::config_toolkit::expressions

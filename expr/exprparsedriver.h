#pragma once

#include "expr/exprast.h"
#include "expr/exprlocation.hh"

#include <QString>

#include <string>

namespace norda::config_toolkit::expressions {

class ZvExprTypeMgr;

// What the generated parser and scanner share during one parse.
struct ZvExprParseDriver
{
    explicit ZvExprParseDriver(const ZvExprTypeMgr& types)
        : types(types)
    {
    }

    // Literals are typed at parse time, so a tree is self-contained.
    ZvExprAstNodePtr integerLiteral(const QString& text) const;
    ZvExprAstNodePtr floatLiteral(const QString& text) const;
    ZvExprAstNodePtr stringLiteral(const QString& text) const;
    ZvExprAstNodePtr boolLiteral(bool value) const;

    parser::location location;
    std::string stringBuffer; // the bytes of the string literal being read
    ZvExprAstNodePtr result;
    const ZvExprTypeMgr& types;
    void* scanner = nullptr;
};

} // namespace norda::config_toolkit::expressions

#pragma once

#include "expr/exprast.h"
#include "expr/exprlocation.hh"

#include <QString>

#include <string>

namespace norda::config_toolkit::expressions {

class ZvExprTypeMgr;

// What the generated parser and scanner share during a parse. One driver
// serves any number of parses, each begun with start().
struct ZvExprParseDriver
{
    // A fresh location, string buffer and result, for text read by scanner
    // with literals typed by types.
    void start(const ZvExprTypeMgr& literalTypes, void* textScanner)
    {
        location = parser::location();
        stringBuffer.clear();
        result.reset();
        types = &literalTypes;
        scanner = textScanner;
    }

    // Literals are typed at parse time, so a tree is self-contained.
    ZvExprAstNodePtr integerLiteral(const QString& text) const;
    ZvExprAstNodePtr floatLiteral(const QString& text) const;
    ZvExprAstNodePtr stringLiteral(const QString& text) const;
    ZvExprAstNodePtr boolLiteral(bool value) const;

    parser::location location;
    std::string stringBuffer; // the bytes of the string literal being read
    ZvExprAstNodePtr result;
    const ZvExprTypeMgr* types = nullptr;
    void* scanner = nullptr;
};

} // namespace norda::config_toolkit::expressions

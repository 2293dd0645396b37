#pragma once

#include "expr/exprast.h"

#include <QStringView>

namespace norda::config_toolkit::expressions {

class ZvExprTypeMgr;

// Parses one expression into its syntax tree, with literals typed by types.
// Throws parser::ZvExprParser::syntax_error for text the grammar rejects or
// that nests too deeply, and std::runtime_error when the scanner itself fails.
ZvExprAstNodePtr parseExpressionText(QStringView text, const ZvExprTypeMgr& types);

} // namespace norda::config_toolkit::expressions

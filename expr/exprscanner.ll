/* The expression scanner. flex generates a reentrant table-driven scanner
   from this file: longest match, and on equal length the rule listed first. */
%{
#include "expr/exprparsedriver.h"
#include "expr/exprparser.hh"

#include <QString>

#include <stdexcept>

using Parser = norda::config_toolkit::expressions::parser::ZvExprParser;

#define YY_DECL \
    Parser::symbol_type zvexprlex(yyscan_t yyscanner, norda::config_toolkit::expressions::ZvExprParseDriver& driver)

// A scanner failure ends the parse with an exception, never the process.
#define YY_FATAL_ERROR(message) throw std::runtime_error(message)

#define YY_USER_ACTION driver.location.columns(int(yyleng));

// Input is Latin-1 (see parseExpressionText), so token texts decode as Latin-1.
#define TOKEN_TEXT QString::fromLatin1(yytext, int(yyleng))
%}

/* full: uncompressed tables, the fastest scanner flex makes; the tables
   are small for a grammar of this size. */
%option reentrant noyywrap nounput noinput nodefault never-interactive nounistd batch 8bit full
%option prefix="zvexpr"

%x STRING_LITERAL

HEXNUM      0[xX][0-9a-fA-F]+[uU]?
DECNUM      [0-9]+[uU]?
FRACTION    [0-9]*\.[0-9]+([eE][+-]?[0-9]+)?
TRAILDOT    [0-9]+\.([eE][+-]?[0-9]+)?
EXPONENT    [0-9]+[eE][+-]?[0-9]+

%%

%{
    driver.location.step();
%}

[ \t]       { driver.location.step(); }
\r\n        { driver.location.lines(1); driver.location.step(); }
\n+         { driver.location.lines(int(yyleng)); driver.location.step(); }

"+"         { return Parser::make_PLUS(driver.location); }
"-"         { return Parser::make_MINUS(driver.location); }
"*"         { return Parser::make_STAR(driver.location); }
"/"         { return Parser::make_SLASH(driver.location); }
"%"         { return Parser::make_PERCENT(driver.location); }
"?"         { return Parser::make_QUESTION(driver.location); }
":"         { return Parser::make_COLON(driver.location); }
"&"         { return Parser::make_AMP(driver.location); }
"|"         { return Parser::make_PIPE(driver.location); }
"^"         { return Parser::make_CARET(driver.location); }
"~"         { return Parser::make_TILDE(driver.location); }
"&&"        { return Parser::make_ANDAND(driver.location); }
"||"        { return Parser::make_OROR(driver.location); }
"!"         { return Parser::make_BANG(driver.location); }
"<"         { return Parser::make_LT(driver.location); }
">"         { return Parser::make_GT(driver.location); }
"<="        { return Parser::make_LE(driver.location); }
">="        { return Parser::make_GE(driver.location); }
"=="        { return Parser::make_EQ(driver.location); }
"!="        { return Parser::make_NE(driver.location); }
"lt"        { return Parser::make_STRLT(driver.location); }
"gt"        { return Parser::make_STRGT(driver.location); }
"le"        { return Parser::make_STRLE(driver.location); }
"ge"        { return Parser::make_STRGE(driver.location); }
"eq"        { return Parser::make_STREQ(driver.location); }
"ne"        { return Parser::make_STRNE(driver.location); }
"++"        { return Parser::make_INC(driver.location); }
"--"        { return Parser::make_DEC(driver.location); }
"<<"        { return Parser::make_SHL(driver.location); }
">>"        { return Parser::make_SHR(driver.location); }
"("         { return Parser::make_LPAREN(driver.location); }
")"         { return Parser::make_RPAREN(driver.location); }
","         { return Parser::make_COMMA(driver.location); }
"."         { return Parser::make_DOT(driver.location); }
"cast"      { return Parser::make_CAST(driver.location); }
"true"      { return Parser::make_TRUE(driver.location); }
"false"     { return Parser::make_FALSE(driver.location); }

{HEXNUM}    { return Parser::make_INTEGER(TOKEN_TEXT, driver.location); }
{DECNUM}    { return Parser::make_INTEGER(TOKEN_TEXT, driver.location); }
{FRACTION}  { return Parser::make_FLOAT(TOKEN_TEXT, driver.location); }
{TRAILDOT}  { return Parser::make_FLOAT(TOKEN_TEXT, driver.location); }
{EXPONENT}  { return Parser::make_FLOAT(TOKEN_TEXT, driver.location); }

\"          { driver.stringBuffer.clear(); BEGIN(STRING_LITERAL); }

({HEXNUM}|{DECNUM}|{FRACTION}|{TRAILDOT}|{EXPONENT})[A-Za-z] {
                return Parser::make_ERROR(TOKEN_TEXT, driver.location); }
0[xX][G-Zg-z]? { return Parser::make_ERROR(TOKEN_TEXT, driver.location); }
0[0-7]*[uU][89] { return Parser::make_ERROR(TOKEN_TEXT, driver.location); }

[A-Za-z][A-Za-z0-9_]*   { return Parser::make_IDENT(TOKEN_TEXT, driver.location); }
[A-Za-z][A-Za-z0-9_]*\.[A-Za-z0-9_.]*   { return Parser::make_EXT_IDENT(TOKEN_TEXT, driver.location); }
\$[A-Za-z][A-Za-z0-9_.]*                { return Parser::make_EXT_IDENT(TOKEN_TEXT, driver.location); }

.           { return Parser::make_ERROR(TOKEN_TEXT, driver.location); }

<STRING_LITERAL>\" {
                BEGIN(INITIAL);
                return Parser::make_QSTRING(QString::fromLatin1(driver.stringBuffer.data(),
                                                                int(driver.stringBuffer.size())),
                                            driver.location); }
<STRING_LITERAL>[^"\\]+ { driver.stringBuffer.append(yytext, yyleng); }
<STRING_LITERAL>\\\"    { driver.stringBuffer.push_back('"'); }
<STRING_LITERAL>\\\\    { driver.stringBuffer.push_back('\\'); }
<STRING_LITERAL>\\      {
                driver.stringBuffer.push_back('\\');
                return Parser::make_ERROR(
                    QStringLiteral("Unexpected character, '\\', in string literal: ")
                        + QString::fromLatin1(driver.stringBuffer.data(), int(driver.stringBuffer.size())),
                    driver.location); }
<STRING_LITERAL><<EOF>> { return Parser::make_END(driver.location); }
<<EOF>>     { return Parser::make_END(driver.location); }

%%

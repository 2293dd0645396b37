#include "expr/exprparse.h"

#include "expr/exprparsedriver.h"
#include "expr/exprparser.hh"
#include "expr/exprscanner.hh"

#include <stdexcept>

namespace norda::config_toolkit::expressions {

namespace {

// One scanner per parse; released however the parse ends.
class ScannerSession
{
public:
    explicit ScannerSession(const QByteArray& input)
    {
        if (zvexprlex_init(&m_scanner) != 0)
            throw std::runtime_error("Cannot create the expression scanner");
        try {
            zvexpr_scan_bytes(input.constData(), int(input.size()), m_scanner);
        } catch (...) {
            // The destructor does not run for a half-built session.
            zvexprlex_destroy(m_scanner);
            throw;
        }
    }
    ~ScannerSession() { zvexprlex_destroy(m_scanner); }
    ScannerSession(const ScannerSession&) = delete;
    ScannerSession& operator=(const ScannerSession&) = delete;

    yyscan_t handle() const { return m_scanner; }

private:
    yyscan_t m_scanner = nullptr;
};

// A parser with the driver it is bound to. Building the generated parser
// fills its stack with 200 default symbols, which costs more than parsing a
// placeholder; a parse starts from an empty stack whatever the last one left,
// so each thread keeps one parser for all its parses.
struct ExprParserSlot
{
    ZvExprParseDriver driver;
    parser::ZvExprParser parser{driver};
};

} // namespace

ZvExprAstNodePtr parseExpressionText(QStringView text, const ZvExprTypeMgr& types)
{
    // The grammar is byte based: characters outside Latin-1 read as "?".
    const QByteArray input = text.toLatin1();
    ScannerSession scanner(input);
    thread_local ExprParserSlot slot;
    slot.driver.start(types, scanner.handle());
    slot.parser.parse();
    return std::move(slot.driver.result);
}

} // namespace norda::config_toolkit::expressions

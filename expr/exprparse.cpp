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

} // namespace

ZvExprAstNodePtr parseExpressionText(const QString& text, const ZvExprTypeMgr& types)
{
    // The grammar is byte based: characters outside Latin-1 read as "?".
    const QByteArray input = text.toLatin1();
    ScannerSession scanner(input);
    ZvExprParseDriver driver(types);
    driver.scanner = scanner.handle();
    parser::ZvExprParser parser(driver);
    parser.parse();
    return std::move(driver.result);
}

} // namespace norda::config_toolkit::expressions

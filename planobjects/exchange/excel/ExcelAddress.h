// A1-style addresses of Excel's first 256 columns (A to IV) for the roads
// that write report and work-order workbooks. Each call formats into the
// object's text and returns it: the text stays valid until the next call.
#pragma once

#include <array>
#include <string>

namespace osgard {

class CExcelAddress {
public:
    static constexpr unsigned kColumns = 256;

    CExcelAddress();

    // "C9" for column 2, row 8 (both from 0); the column below 256.
    const char* Cell(unsigned column, unsigned row);
    // "A:A".
    const char* FirstColumn();
    // "A9:G13"; a right column past IV is cut to IV and the number of columns
    // dropped goes to *cut when given (0 when the range fits).
    const char* Range(unsigned left, unsigned top, unsigned right, unsigned bottom, unsigned* cut = nullptr);

private:
    std::string m_text;
    std::array<std::string, kColumns> m_columnNames;
};

}  // namespace osgard

/*
 * Turns zero-based column and row indexes into Excel addresses, using a table of column names that
 * the constructor fills once.
 */
#include "exchange/excel/ExcelAddress.h"

#include <algorithm>

namespace osgard {

CExcelAddress::CExcelAddress()
{
    size_t next = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        m_columnNames[next++] = std::string(1, letter);
    for (char first = 'A'; first <= 'I' && next < kColumns; ++first)
        for (char second = 'A'; second <= 'Z' && next < kColumns; ++second)
            m_columnNames[next++] = std::string{first, second};
}

const char* CExcelAddress::Cell(unsigned column, unsigned row)
{
    m_text = m_columnNames.at(column) + std::to_string(row + 1);
    return m_text.c_str();
}

const char* CExcelAddress::FirstColumn()
{
    m_text = m_columnNames[0] + ":" + m_columnNames[0];
    return m_text.c_str();
}

const char* CExcelAddress::Range(unsigned left, unsigned top, unsigned right, unsigned bottom, unsigned* cut)
{
    // A right column of 300 becomes 255 (IV) and *cut gets 45; a left column past IV throws
    // out_of_range.
    const unsigned last = std::min(right, kColumns - 1);
    if (cut)
        *cut = right - last;
    m_text = m_columnNames.at(left) + std::to_string(top + 1) + ":" + m_columnNames[last] + std::to_string(bottom + 1);
    return m_text.c_str();
}

}  // namespace osgard

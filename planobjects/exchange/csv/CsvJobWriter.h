// The text of a CSV export: one line per job of a plan form, with the
// columns the user mapped, in the ANSI code page with CR LF line ends.
// Nothing is quoted: a value holding the separator, a quote or a line break
// goes out as it is unless the replacement option is on.
#pragma once

#include "idl/Host.h"

#include <string>
#include <vector>

namespace osgard {

// One row of the mapping list: the header name and the view column whose
// cell fills the field. A row without a column (ID below 0) writes nothing.
struct CsvField {
    std::u16string fileField;
    int columnID = -1;
};

struct CsvOptions {
    bool header = false;
    char16_t separator = 0;    // 0: fields follow each other without one
    bool replace = false;
    char16_t replacement = 0;  // 0: a separator inside a value is dropped
};

// The character a separator or replacement entry of the dialog stands for:
// "<Табуляция>" a tab, "<Пробел>" a space, any other text its first
// character, the empty entry none (0).
char16_t CsvCharFromEntry(const std::u16string& entry);

// The whole file: the header line when asked for, then for every master of
// the form (in the form's order) the job lines of its "РаботыРесурсы" set
// at every level, each value the text of the line's cell with the field's
// column ID. A missing cell writes an empty value.
std::string CsvJobText(IForm* form, const std::vector<CsvField>& fields, const CsvOptions& options);

}  // namespace osgard

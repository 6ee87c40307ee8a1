// Reads returned work-order workbooks: the header that names the order, the
// performer and the period, and the task rows with the performed volumes.
// Neither changes the plan; the loading applies what they return.
#pragma once

#include <string>
#include <vector>

namespace osgard {

// One listed workbook: its full file name and the header's texts (ANSI).
struct SWorkOrderHeader {
    std::u16string file;
    std::string number, performer, start, finish;

    // The texts the list shows, by column: 0 number, 1 performer, 2 start, 3 end.
    const std::string& Column(int column) const;
};

// One task row: the four texts that find its job, the performed volume as
// the workbook holds it, and where it was first read (for the messages).
struct SWorkOrderRow {
    std::string performer, number, name, unit, performed;  // ANSI
    std::u16string file;
    int row = 0;  // as the spreadsheet numbers rows
};

// The workbook's header appended to `records`: an ExcelResult; a workbook
// without the marker, with a header too short, or that does not open gives
// ER_FAILED and appends nothing.
int ReadWorkOrderHeader(const std::u16string& file, std::vector<SWorkOrderHeader>& records);

// The workbook's task rows merged into `rows`: a row equal in its first four
// texts to one already there adds its performed volume to that row's. The
// table ends at the first row whose job number is empty. An ExcelResult.
int ReadWorkOrderRows(const std::u16string& file, std::vector<SWorkOrderRow>& rows);

// The performed volume as a number: the whole text in the invariant
// notation (point, optional sign and exponent); false for anything else.
bool ReadPerformedVolume(const std::string& text, double& value);

}  // namespace osgard

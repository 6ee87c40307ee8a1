// Writes a workbook of the model as an .xlsx file through libxlsxwriter.
#pragma once

#include "Workbook.h"

#include <string>

namespace excel {

// Empty text when written, else why not (UTF-8). Formulas are written with
// a cached value of 0; spreadsheet programs compute them on opening.
std::string SaveXlsx(const Workbook& book, const std::string& path);

// A header or footer text with its three parts: "&L", "&C", "&R" sections,
// every '&' of the texts doubled so that none reads as a code.
std::string HeaderFooterText(const std::string& left, const std::string& center, const std::string& right);

}  // namespace excel

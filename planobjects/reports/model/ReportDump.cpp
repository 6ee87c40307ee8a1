/*
 * Prints a table of report cells by walking every column depth first. The caption comes from a
 * childless copy of the column; its rows then go through the same recursive cell writer, which
 * appends to one shared string and indents by two spaces per level.
 */
#include "model/ReportDump.h"

#include <kvcom/text.h>

#include <cstdio>

namespace reports {

namespace {

const char* AlignmentName(uint32_t format)
{
    switch (format & 3) {
    case kFormatLeft:
        return "left";
    case kFormatCenter:
        return "center";
    case kFormatRight:
        return "right";
    default:
        return "none";
    }
}

std::string BorderText(const BorderMap& borders)
{
    std::string text;
    const std::pair<int32_t, char> edges[] = {{BE_LEFT, 'L'}, {BE_TOP, 'T'}, {BE_BOTTOM, 'B'}, {BE_RIGHT, 'R'}};
    for (const auto& [edge, letter] : edges) {
        const auto it = borders.find(edge);
        text += letter;
        // An edge missing from the map prints as a dash, so the caption set gives L2T2B4R2 and the
        // empty set L-T-B-R-.
        text += it == borders.end() ? "-" : std::to_string(it->second);
    }
    return text;
}

std::string Quoted(const std::string& ansi)
{
    std::string text = "\"";
    // Converted before escaping: in UTF-8 every byte of a multi-byte character is 0x80 or above,
    // so none can be taken for a quote, backslash or line break.
    for (char c : kv::ToUtf8(kv::FromAnsi(ansi))) {
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c == '"' || c == '\\')
            text += std::string("\\") + c;
        else
            text += c;
    }
    return text + "\"";
}

void DumpCell(const CReportCell& cell, const std::string& label, int depth, std::string& out)
{
    char size[64];
    std::snprintf(size, sizeof size, " %dx%d ", cell.width, cell.height);
    out += std::string(size_t(depth) * 2, ' ') + label + ": " + (cell.kind == CK_NUMBER ? "number " : "text ") +
           Quoted(cell.GetText()) + size + BorderText(cell.GetBorders()) + " " + AlignmentName(cell.format);
    if (cell.groupFlag)
        out += " group";
    if (cell.decimals != 2)
        out += " dec " + std::to_string(cell.decimals);
    out += "\n";
    for (size_t i = 0; i < cell.children.size(); ++i)
        DumpCell(cell.children[i], "." + std::to_string(i), depth + 1, out);
}

}  // namespace

std::string DumpReport(const std::vector<CReportCell>& columns)
{
    std::string out;
    for (size_t c = 0; c < columns.size(); ++c) {
        const CReportCell& column = columns[c];
        CReportCell caption = column;
        // Without this the recursive writer would print all rows under the caption, and the loop
        // below would print them again.
        caption.children.clear();
        DumpCell(caption, "column " + std::to_string(c), 0, out);
        const bool split = !IsFlatColumn(column);
        for (size_t r = 0; r < column.children.size(); ++r) {
            std::string label;
            // Data rows count from 0 in both layouts: in a split column child 3 is row 2.
            if (split)
                label = r == 0 ? "periods" : "row " + std::to_string(r - 1);
            else
                label = "row " + std::to_string(r);
            DumpCell(column.children[r], label, 1, out);
        }
    }
    return out;
}

}  // namespace reports

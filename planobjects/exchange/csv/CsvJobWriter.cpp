/*
 * Builds the CSV text in memory and leaves writing it to the caller. CsvJobText turns the options
 * into one LineText, which joins and cleans the fields of the header line and of the job lines
 * alike, and AppendJobLines then walks the form's masters and their job sets. Text is narrowed to
 * ANSI before it reaches LineText, so separators are compared as bytes.
 */
#include "exchange/csv/CsvJobWriter.h"

#include "common/StringConverter.h"
#include "idl/QMDocumentLibrary.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/ptr.h>

namespace osgard {

namespace {

constexpr const char16_t* kJobSetName = u"РаботыРесурсы";

// The ANSI byte of one character; none for 0 or a character the code page lacks.
std::string NarrowChar(char16_t c)
{
    // Without this test a 0 would reach the converter as an empty text.
    if (!c)
        return {};
    const char16_t text[2] = {c, 0};
    common::CStringConverter convert;
    const char* narrow = convert.ToNarrow(text);
    return narrow ? std::string(narrow) : std::string();
}

class LineText {
public:
    // m_replace is computed from m_separator, so m_separator must stay declared before it. With no
    // separator there is nothing to replace, and the option is switched off.
    LineText(const CsvOptions& options)
        : m_separator(NarrowChar(options.separator)),
          m_replace(options.replace && !m_separator.empty()),
          m_replacement(NarrowChar(options.replacement))
    {
    }

    void Field(std::string& out, bool first, const std::string& value) const
    {
        if (!first)
            out += m_separator;
        if (!m_replace) {
            out += value;
            return;
        }
        // With ',' as separator and '.' as replacement, "1,5" goes out as "1.5"; with an empty
        // replacement it becomes "15".
        for (char c : value) {
            if (c == m_separator[0])
                out += m_replacement;
            else
                out += c;
        }
    }

private:
    std::string m_separator;
    bool m_replace;
    std::string m_replacement;
};

std::string Narrow(const std::u16string& text)
{
    common::CStringConverter convert;
    const char* narrow = convert.ToNarrow(text.c_str());
    return narrow ? std::string(narrow) : std::string();
}

// A master that lacks the job set, or fails on the way to it, is skipped and the others still
// export.
void AppendJobLines(IForm* form, const std::vector<CsvField>& fields, const LineText& line, std::string& out)
{
    CAUUID masterIDs{};
    if (FAILED(form->GetMasterIDs(&masterIDs)))
        return;
    for (ULONG m = 0; m < masterIDs.cElems; ++m) {
        kv::ComPtr<IMaster> master;
        kv::ComPtr<IProperty> property;
        kv::ComPtr<ILine> root;
        GUID jobType{};
        if (FAILED(form->GetMaster(masterIDs.pElems[m], master.GetAddressOf())) || !master ||
            FAILED(master->GetPropertyByName(kJobSetName, property.GetAddressOf())) || !property ||
            FAILED(property->GetDataSet(root.GetAddressOf())) || !root || FAILED(root->GetType(&jobType)))
            continue;
        std::vector<kv::ComPtr<ILine>> jobs;
        if (FAILED(ListSubLines(root.Get(), jobType, 0, jobs)))
            continue;
        for (const auto& job : jobs) {
            if (!job)
                continue;
            bool first = true;
            // `first` changes only once a field is written, so a row without a column leaves no
            // stray separator: column IDs 3, -1, 5 give two values with one separator between
            // them.
            for (const CsvField& field : fields) {
                if (field.columnID < 0)
                    continue;
                std::u16string value;
                if (FAILED(GetCellTextByID(job.Get(), field.columnID, value)))
                    value.clear();
                line.Field(out, first, Narrow(value));
                first = false;
            }
            out += "\r\n";
        }
    }
    CoTaskMemFree(masterIDs.pElems);
}

}  // namespace

char16_t CsvCharFromEntry(const std::u16string& entry)
{
    if (entry == u"<Табуляция>")
        return u'\t';
    // Both labels begin with '<', so they must be matched before the first character is taken.
    if (entry == u"<Пробел>")
        return u' ';
    return entry.empty() ? char16_t(0) : entry[0];
}

std::string CsvJobText(IForm* form, const std::vector<CsvField>& fields, const CsvOptions& options)
{
    const LineText line(options);
    std::string out;
    if (options.header) {
        bool first = true;
        // Skips the same rows as the job lines do, which keeps header and values aligned.
        for (const CsvField& field : fields) {
            if (field.columnID < 0)
                continue;
            line.Field(out, first, Narrow(field.fileField));
            first = false;
        }
        out += "\r\n";
    }
    // A null form yields the header alone, or an empty text.
    if (form)
        AppendJobLines(form, fields, line, out);
    return out;
}

}  // namespace osgard

// The window-free core of the job performance page.
#include "PerfEntries.h"

#include "common/NumberText.h"

#include <cstdio>

namespace osgard::pages {

namespace {

// Edits and prints a list of dated work entries by row index. Rows count from 0, and edits go
// through At, which turns an invalid row into a null pointer and so into a false result.
// Successful commits and Add set the entry's modified flag, and Remove moves the entry to a second
// list instead of dropping it.
constexpr size_t kMaxAmountChars = 16;

// The cast to unsigned char keeps a byte above 0x7F from being sign-extended where char is signed.
std::u16string Widen(const char* text)
{
    std::u16string wide;
    while (*text)
        wide += char16_t(static_cast<unsigned char>(*text++));
    return wide;
}

}  // namespace

const char16_t* PerfModeText(int mode) noexcept
{
    // A number outside the enumeration matches no case and falls through to the empty text.
    switch (PerfMode(mode)) {
    case PerfMode::PercentOfVolume:
        return u"% от объема";
    case PerfMode::PercentOfRemainder:
        return u"% от остатка";
    case PerfMode::Volume:
        return u"Объем";
    }
    return u"";
}

std::u16string PerfEntries::CellText(int row, int column) const
{
    // The sign is tested before the cast, as a negative row would turn into a huge size_t.
    if (row < 0 || size_t(row) >= entries.size())
        return {};
    const PerfEntry& entry = entries[size_t(row)];
    char text[64] = {};
    switch (PerfColumn(column)) {
    case PerfColumn::Number:
        std::snprintf(text, sizeof text, "%d", row + 1);
        break;
    case PerfColumn::Date:
        // The day is not padded but the month is: 6.04.2026.
        std::snprintf(text, sizeof text, "%d.%02d.%4d", entry.date.wDay, entry.date.wMonth, entry.date.wYear);
        break;
    case PerfColumn::Performed:
        // Two decimals with the decimal point of the user's locale, which
        // the amount typed in is read with too.
        return common::FixedNumberText(entry.performed, 2);
    case PerfColumn::Mode:
        return PerfModeText(entry.mode);
    }
    return Widen(text);
}

void PerfEntries::Add(const SYSTEMTIME& now)
{
    PerfEntry entry;
    entry.date = now;
    entry.modified = true;
    entries.push_back(entry);
}

bool PerfEntries::Remove(int row)
{
    if (!At(row))
        return false;
    // The copy must precede the erase, after which this index belongs to the next entry.
    removed.push_back(entries[size_t(row)]);
    entries.erase(entries.begin() + row);
    return true;
}

PerfEntry* PerfEntries::At(int row) noexcept
{
    // The pointer holds only until Add or Remove changes the vector.
    return row >= 0 && size_t(row) < entries.size() ? &entries[size_t(row)] : nullptr;
}

bool PerfEntries::CommitPerformed(int row, std::u16string text)
{
    PerfEntry* entry = At(row);
    if (!entry)
        return false;
    if (text.size() > kMaxAmountChars)
        text.resize(kMaxAmountChars);
    // Unreadable text counts as 0 and still marks the entry as modified.
    entry->performed = common::LocaleTextToDouble(std::move(text), 0);
    entry->modified = true;
    return true;
}

bool PerfEntries::CommitMode(int row, int mode)
{
    PerfEntry* entry = At(row);
    if (!entry || mode < 0 || mode >= kPerfModeCount)
        return false;
    entry->mode = mode;
    entry->modified = true;
    return true;
}

bool PerfEntries::CommitDate(int row, const SYSTEMTIME& date)
{
    PerfEntry* entry = At(row);
    if (!entry)
        return false;
    entry->date = date;
    entry->modified = true;
    return true;
}

}  // namespace osgard::pages

// CBlobControl: the server's blob-filter control block, read in the layout the
// server actually passes, and the source block it names.
#pragma once

#include <ibase.h>

#include <cstddef>

namespace dbfilters {

// A blob filter (and a filter's source callback): an action and a control block in, a server status out.
using FilterFunction = ISC_STATUS (*)(short action, isc_blob_ctl* control);
// The header declares the control block's callback without its parameters.
using ControlCallback = ISC_STATUS (*)();

inline FilterFunction AsFilter(ControlCallback callback) noexcept
{
    return reinterpret_cast<FilterFunction>(reinterpret_cast<void (*)()>(callback));
}

inline ControlCallback AsCallback(FilterFunction filter) noexcept
{
    return reinterpret_cast<ControlCallback>(reinterpret_cast<void (*)()>(filter));
}

// Debian's Firebird 3 passes filters a control block whose documented fields start one pointer-sized word after
// the address it hands over (an object header comes first). The block is taken as documented when its first field
// is the called filter itself, otherwise its fields are read one word later. The source block that the fields
// name is laid out the same way; its callback gets it back at the address the server gave.
class CBlobControl {
public:
    // `passed` is the block as the server handed it over, never null; `self` is the filter being called.
    CBlobControl(isc_blob_ctl* passed, FilterFunction self) noexcept;

    isc_blob_ctl& Fields() const noexcept { return *m_fields; }
    // The source block's fields, or null when the block names no source.
    isc_blob_ctl* SourceFields() const noexcept;
    // Calls the source block's own callback with `action` and the source block as the server gave it.
    // A source without a callback answers `missingSource`.
    ISC_STATUS CallSource(short action, ISC_STATUS missingSource) const noexcept;

    bool IsShifted() const noexcept { return m_shift != 0; }

private:
    isc_blob_ctl* Shifted(isc_blob_ctl* passed) const noexcept;

    std::size_t m_shift;
    isc_blob_ctl* m_fields;
};

}  // namespace dbfilters

/*
 * Gives each cursor its own counted copy of an interface array: construction from lines and
 * assignment go through CopyCaunk, destruction through FreeCaunk, so two cursors do not share an
 * array.
 */
#include "CaunkCursor.h"

#include <kvcom/unknown.h>

namespace reports {

tagCAUNK CopyCaunk(const tagCAUNK& source) noexcept
{
    tagCAUNK copy{0, nullptr};
    if (source.cElems == 0 || !source.pElems)
        return copy;
    copy.pElems = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*) * source.cElems));
    if (!copy.pElems)
        return copy;
    // The count is set only once the array exists, so a failed allocation leaves a record with
    // count 0.
    copy.cElems = source.cElems;
    for (ULONG i = 0; i < source.cElems; ++i) {
        copy.pElems[i] = source.pElems[i];
        if (copy.pElems[i])
            copy.pElems[i]->AddRef();
    }
    return copy;
}

void FreeCaunk(tagCAUNK& array) noexcept
{
    for (ULONG i = 0; array.pElems && i < array.cElems; ++i)
        if (array.pElems[i])
            array.pElems[i]->Release();
    CoTaskMemFree(array.pElems);
    array = {0, nullptr};
}

CaunkCursor::CaunkCursor(const tagCAUNK& lines, size_t position) noexcept
    : m_lines(CopyCaunk(lines)), m_position(position)
{
}

CaunkCursor::CaunkCursor(const CaunkCursor& other) noexcept
    : m_lines(CopyCaunk(other.m_lines)), m_position(other.m_position)
{
}

CaunkCursor& CaunkCursor::operator=(const CaunkCursor& other) noexcept
{
    if (this != &other) {
        // If the copy cannot be allocated, the cursor ends up empty but still takes the other's
        // position.
        tagCAUNK copy = CopyCaunk(other.m_lines);
        FreeCaunk(m_lines);
        m_lines = copy;
        m_position = other.m_position;
    }
    return *this;
}

CaunkCursor::~CaunkCursor() { FreeCaunk(m_lines); }

IUnknown* CaunkCursor::Current() const noexcept
{
    // An empty array has count 0, so a null pElems is not read here.
    return m_position < m_lines.cElems ? m_lines.pElems[m_position] : nullptr;
}

}  // namespace reports

// Copies of counted arrays of interface pointers (the line lists that
// ILine::GetSubLines hands out), and a cursor that walks such a copy. Each
// copy holds a reference on every element and its own task-memory array.
#pragma once

#include <kvcom/variant.h>

#include <cstddef>

namespace reports {

// A new array with the same elements, each non-null one AddRef'ed; the
// receiver releases them and frees the array. An empty source, or one whose
// array cannot be allocated, gives an empty copy.
tagCAUNK CopyCaunk(const tagCAUNK& source) noexcept;
// Releases every element and frees the array; the record becomes empty.
void FreeCaunk(tagCAUNK& array) noexcept;

class CaunkCursor {
public:
    CaunkCursor() noexcept = default;
    CaunkCursor(const tagCAUNK& lines, size_t position) noexcept;
    CaunkCursor(const CaunkCursor& other) noexcept;
    CaunkCursor& operator=(const CaunkCursor& other) noexcept;
    ~CaunkCursor();

    const tagCAUNK& Lines() const noexcept { return m_lines; }
    size_t Position() const noexcept { return m_position; }
    void SetPosition(size_t position) noexcept { m_position = position; }
    // The element at the position (no reference added), null past the end.
    IUnknown* Current() const noexcept;

private:
    tagCAUNK m_lines{0, nullptr};
    size_t m_position = 0;
};

}  // namespace reports

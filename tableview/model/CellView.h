// One cell of a row of the table view: what it shows (its own text or the
// text of a data cell of its line), where it lies on its row's grid, how the
// text was wrapped, and its look. Lives by value in its line view.
#pragma once

#include <kvcom/types.h>
#include <kvstorage/storage.h>


#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::model {

// Horizontal alignment of a cell's text, as stored.
enum CellAlignment : int32_t { CA_LEFT = 0, CA_CENTER = 1, CA_RIGHT = 2 };

struct SCellView {
    SCellView() = default;

    int32_t GetViewCellID() const noexcept { return viewCellId_; }
    void SetViewCellID(int32_t id) noexcept { viewCellId_ = id; }
    // -1: a text-only cell that shows its own text.
    int32_t GetDataCellID() const noexcept { return dataCellId_; }
    void SetDataCellID(int32_t id) noexcept { dataCellId_ = id; }

    const std::u16string& GetText() const noexcept { return text_; }
    // Replaces the text; marks the cell changed only when markChanged is true
    // and the text differs. A null text is the empty text.
    void SetText(const char16_t* text, bool markChanged);
    void SetText(std::u16string text, bool markChanged);

    // Offsets (characters of the text in code page 1251) of the first
    // character of every wrapped line, then of the end of the text.
    std::vector<uint16_t> GetLineStarts() const { return lineStarts_; }
    void SetLineStarts(const std::vector<uint16_t>& starts);
    // One entry per wrapped line: measured width x 10000 / wrap width.
    std::vector<uint16_t> GetLineWidths() const { return lineWidths_; }
    void SetLineWidths(const std::vector<uint16_t>& widths);

    int16_t GetLineHeight() const noexcept { return lineHeight_; }
    void SetLineHeight(int16_t height) noexcept { Update(lineHeight_, height); }
    // Grid-line indices: columns left up to right, rows top up to bottom.
    const RECT& GetGridRect() const noexcept { return gridRect_; }
    void SetGridRect(const RECT& rect) noexcept;
    int16_t GetFontIndex() const noexcept { return fontIndex_; }
    void SetFontIndex(int16_t index) noexcept { Update(fontIndex_, index); }
    COLORREF GetBackColor() const noexcept { return backColor_; }
    void SetBackColor(COLORREF color) noexcept { Update(backColor_, color); }
    COLORREF GetTextColor() const noexcept { return textColor_; }
    void SetTextColor(COLORREF color) noexcept { Update(textColor_, color); }
    int32_t GetAlignment() const noexcept { return alignment_; }
    void SetAlignment(int32_t alignment) noexcept { Update(alignment_, alignment); }
    bool GetReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool readOnly) noexcept { Update(readOnly_, readOnly); }

    int32_t GetUndoID() const noexcept { return undoId_; }
    void SetUndoID(int32_t id) noexcept { undoId_ = id; }
    // The undo record: the view's ModelUndo (ModelUndo.h).
    friend struct ModelUndo;
    bool GetChanged() const noexcept { return changed_; }
    void SetChanged(bool changed) noexcept { changed_ = changed; }
    int32_t GetPendingUndoFlags() const noexcept { return pendingUndoFlags_; }
    void SetPendingUndoFlags(int32_t flags) noexcept { pendingUndoFlags_ = flags; }

    // Equal in every field of the stream record.
    bool SameRecord(const SCellView& other) const noexcept;

private:
    template <class T>
    void Update(T& field, T value) noexcept
    {
        if (field != value)
            changed_ = true;
        field = value;
    }

    int32_t viewCellId_ = -1;
    int32_t dataCellId_ = -1;
    std::u16string text_;
    std::vector<uint16_t> lineStarts_;
    std::vector<uint16_t> lineWidths_;
    int16_t lineHeight_ = 500;
    RECT gridRect_{0, 0, 0, 0};
    int16_t fontIndex_ = -1;
    COLORREF backColor_ = 0xFFFFFF;
    COLORREF textColor_ = 0;
    int32_t alignment_ = CA_LEFT;
    bool readOnly_ = true;
    int32_t undoId_ = 0;
    bool changed_ = true;
    int32_t pendingUndoFlags_ = 0;
};

// The cell-view record (FORMATS.md). The reader stops at the first failing
// call and answers its HRESULT; the fields read before keep their new values.
// Negative counts and counts beyond what the stream holds are E_FAIL.
HRESULT ReadCellViewRecord(IStream* stream, SCellView& cell) noexcept;
// E_FAIL, and nothing written, for a text longer than a record can count.
HRESULT WriteCellViewRecord(const SCellView& cell, IStream* stream) noexcept;

}  // namespace tavrin::model

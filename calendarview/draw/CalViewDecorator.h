// The header chain drawn above a year layout (the CCalViewDecorator family):
// the four-line header with the project's dates and duration, the one-line
// header with the year, and the adaptor that draws the header and then the
// layout below it. Each decorator owns its inner one.
#pragma once

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <memory>

namespace orvane {

class CCalViewDataInfo;
class CCalViewStrategy;

class CCalViewDecorator {
public:
    explicit CCalViewDecorator(std::unique_ptr<CCalViewDecorator> next = nullptr) noexcept : m_next(std::move(next)) {}
    virtual ~CCalViewDecorator() = default;
    // Paints at the offsets (x, y); answers the size taken.
    virtual void Draw(SIZE* out, HDC hdc, int x, int y);
    // An empty size in every decorator.
    virtual void Measure(SIZE* out, HDC hdc, int x, int y);

protected:
    SIZE DrawInner(HDC hdc, int x, int y);

    std::unique_ptr<CCalViewDecorator> m_next;
};

// The header text's lines: the year, then (four-line header) the project's
// start, finish and duration in days (empty for a negative duration); code page 1251.
std::string CalHeaderText(CCalViewDataInfo* provider, bool fourLines);

class CAbsoluteHeaderDecorator : public CCalViewDecorator {
public:
    CAbsoluteHeaderDecorator(CCalViewDataInfo* provider, std::unique_ptr<CCalViewDecorator> next = nullptr) noexcept
        : CCalViewDecorator(std::move(next)), m_provider(provider)
    {
    }
    void Draw(SIZE* out, HDC hdc, int x, int y) override;

protected:
    // Draws `lines` header lines of text below the inner decorator.
    void DrawHeader(SIZE* out, HDC hdc, int x, int y, bool fourLines);

    CCalViewDataInfo* m_provider;
};

class CRelativeHeaderDecorator : public CAbsoluteHeaderDecorator {
public:
    using CAbsoluteHeaderDecorator::CAbsoluteHeaderDecorator;
    void Draw(SIZE* out, HDC hdc, int x, int y) override;
};

// Draws the inner header, then the layout below it (not owned).
class CCalViewS2DAdaptor : public CCalViewDecorator {
public:
    CCalViewS2DAdaptor(CCalViewStrategy* layout, std::unique_ptr<CCalViewDecorator> header) noexcept
        : CCalViewDecorator(std::move(header)), m_layout(layout)
    {
    }
    void Draw(SIZE* out, HDC hdc, int x, int y) override;

private:
    CCalViewStrategy* m_layout;
};

// The chain the view paints with: the adaptor over the header of the kind
// (0 four lines, 1 one line, any other none) and the layout.
std::unique_ptr<CCalViewDecorator> MakeCalViewChain(int headerKind, CCalViewDataInfo* provider,
                                                    CCalViewStrategy* layout);

}  // namespace orvane

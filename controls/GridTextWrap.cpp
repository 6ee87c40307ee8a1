// The word wrap of grid cells.
#include "GridTextWrap.h"

#include <algorithm>

namespace hestrum {
namespace {

// Wraps a text by editing one list of line boundaries in place. WrapText first starts a line at
// each word, then walks down the list, splitting a line that is too wide and joining a narrow one
// with the pieces after it while they fit, and at last records the widths. Trailing spaces are cut
// off here before measuring, so they do not count against the width.
std::string_view WithoutTrailingSpaces(std::string_view text) noexcept
{
    const size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

WrappedText WrapText(std::string_view text, int width, const std::function<int(std::string_view)>& measure)
{
    WrappedText wrapped;
    if (text.empty())
        return wrapped;
    // The width is a divisor further down, so it must not be zero.
    width = std::max(width, 1);
    // A piece: spaces, a word and the spaces after it; each piece starts a line.
    std::vector<int>& b = wrapped.boundaries;
    b.push_back(0);
    bool wordSeen = text[0] != ' ';
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ' ')
            continue;
        // For " ab  cd" the boundaries become 0, 5 and 7: leading spaces stay with the first word.
        if (wordSeen && text[i - 1] == ' ')
            b.push_back(int(i));
        wordSeen = true;
    }
    b.push_back(int(text.size()));

    auto lineText = [&](size_t line) { return text.substr(size_t(b[line]), size_t(b[line + 1] - b[line])); };
    for (size_t line = 0; line + 1 < b.size(); ++line) {
        std::string_view shown = WithoutTrailingSpaces(lineText(line));
        const int lineWidth = measure(shown);
        if (lineWidth > width && shown.size() > 1) {
            // One character is taken even if none fits, so each split moves forward and the loop
            // ends.
            size_t fits = 1;
            for (size_t length = shown.size() - 1; length >= 1; --length) {
                if (measure(WithoutTrailingSpaces(shown.substr(0, length))) <= width) {
                    fits = length;
                    break;
                }
            }
            // The rest of the word becomes the next line, which the next pass may split again or
            // join with what follows.
            b.insert(b.begin() + std::ptrdiff_t(line) + 1, b[line] + int(fits));
        } else if (lineWidth < width) {
            while (line + 2 < b.size()) {
                const size_t joinedEnd = size_t(b[line + 2]);
                const int joined = measure(WithoutTrailingSpaces(text.substr(size_t(b[line]), joinedEnd - size_t(b[line]))));
                if (joined > width)
                    break;
                b.erase(b.begin() + std::ptrdiff_t(line) + 1);
                if (joined == width)
                    break;
            }
        }
    }
    for (size_t line = 0; line + 1 < b.size(); ++line) {
        const int64_t shown = measure(WithoutTrailingSpaces(lineText(line)));
        // A single character can be wider than the line: 30 pixels at width 20 give 15000.
        wrapped.widths.push_back(uint16_t(std::min<int64_t>(shown * 10000 / width, 65535)));
    }
    return wrapped;
}

}  // namespace hestrum

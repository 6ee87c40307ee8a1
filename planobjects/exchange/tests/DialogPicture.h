// A dialog's picture against its reference picture in a render folder of these tests.
#pragma once

#include "gui/tests/support/PngCompare.h"

#include <kvgdi/gdi.h>

#include <string>

namespace osgard::test {

// Renders the window and counts the pixels that differ from the reference `name`
// in `folder` (below planobjects/exchange); -1 when the window does not render.
inline long DialogPicture(HWND window, const char* folder, const char* name)
{
    const std::string rendered = gui::test::OutputPath(name);
    if (!KvRenderWindowToPng(window, rendered.c_str()))
        return -1;
    return gui::test::DifferingPixels(rendered, std::string(KV_SOURCE_DIR) + "/planobjects/exchange/" + folder + "/" +
                                                    name);
}

}  // namespace osgard::test

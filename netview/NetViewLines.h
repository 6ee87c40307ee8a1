// Walks the sub-lines of a plan line of one line type, releasing each and
// freeing the array whatever the callback does.
#pragma once

#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

namespace nodrel {

template <class F>
void ForEachSubLine(ILine* parent, const GUID& lineType, bool firstLevelOnly, F&& f)
{
    tagCAUNK lines{};
    if (FAILED(parent->GetSubLines(lineType, &lines, firstLevelOnly ? TRUE : FALSE)))
        return;
    struct Release {
        tagCAUNK& lines;
        ~Release()
        {
            for (ULONG i = 0; i < lines.cElems && lines.pElems; ++i)
                if (lines.pElems[i])
                    lines.pElems[i]->Release();
            CoTaskMemFree(lines.pElems);
        }
    } release{lines};
    for (ULONG i = 0; i < lines.cElems && lines.pElems; ++i) {
        kv::ComPtr<ILine> line;
        if (!lines.pElems[i] || FAILED(lines.pElems[i]->QueryInterface(ILine::iid, line.PutVoid())) || !line)
            continue;
        f(line.Get());
    }
}

}  // namespace nodrel

// The table view library's load-time state.
#include "Tavrin.h"

#include "ViewResources.h"

namespace tavrin {

// Keeps the library's state in one function-local static and fills it at process attach: module
// handle, clipboard formats, resources and number locale. Until then the handle is null and the
// formats are zero. Detach undoes only the resources and the handle.
LibraryState& Library() noexcept
{
    // Library-wide state: one object per loaded copy of the library.
    static LibraryState state;
    return state;
}

const ClipboardFormats& Formats() noexcept { return Library().formats; }

void OnProcessAttach(HINSTANCE instance) noexcept
{
    LibraryState& state = Library();
    state.instance = instance;
    ClipboardFormats& f = state.formats;
    f.dataCells = RegisterClipboardFormatA(kDataCellsFormat);
    f.dataLines = RegisterClipboardFormatA(kDataLinesFormat);
    f.cellViews = RegisterClipboardFormatA(kCellViewsFormat);
    f.lineViews = RegisterClipboardFormatA(kLineViewsFormat);
    f.lineViewType = RegisterClipboardFormatA(kLineViewTypeFormat);
    f.masterViewType = RegisterClipboardFormatA(kMasterViewTypeFormat);
    f.formViewType = RegisterClipboardFormatA(kFormViewTypeFormat);
    size_t resourceCount = 0;
    const KvResource* resources = LibraryResources(&resourceCount);
    KvRegisterResources(instance, resources, resourceCount);
    // An exception must not leave this noexcept function; if the locale cannot be read, the
    // default one stays.
    try {
        state.numbers = kv::UserNumberLocale();
    } catch (...) {
    }
}

void OnProcessDetach() noexcept
{
    // Unregistering needs the handle, so it comes before the reset.
    KvUnregisterResources(Library().instance);
    Library().instance = nullptr;
}

}  // namespace tavrin

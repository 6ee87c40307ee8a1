/*
 * Supplies the steps that imports have in common: composing error texts around an HRESULT,
 * emptying a plan's line sets, loading an XML document and stripping characters from a name.
 * Loading reports failure by raising a text, whereas the emptying passes over sets and lines it
 * cannot get.
 */
#include "exchange/ImportCommon.h"

#include "exchange/ModuleServices.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cstdio>

namespace osgard {

std::u16string HresultMessage(const char16_t* before, HRESULT hr, const std::u16string& after)
{
    char code[16];
    // Eight digits with leading zeros, so E_FAIL reads 80004005; with the closing null it takes 9
    // of the 16 characters.
    std::snprintf(code, sizeof code, "%08X", unsigned(hr));
    return before + kv::FromUtf8(code) + after;
}

std::u16string FillingFailureText(HRESULT hr)
{
    return HresultMessage(u"Ошибка (", hr, u") заполнения нового расчета 'Расчет проекта'.");
}

void RemoveTopLines(ILine* root)
{
    tagCAUUID ids{};
    // The identifiers are all fetched before the first removal, so removing lines does not disturb
    // the loop.
    if (!root || FAILED(root->GetSubLineIDs(GUID{}, &ids, 1)))
        return;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<ILine> removed;
        root->RemoveSubLine(ids.pElems[i], removed.GetAddressOf());
    }
    // By COM convention the caller frees the array that came back in the CAUUID.
    CoTaskMemFree(ids.pElems);
}

void ClearPlanLineSets(IMaster* master)
{
    for (const char16_t* set : {u"Связи", u"РаботыРесурсы", u"Материалы", u"Машины", u"Вехи"})
        if (kv::ComPtr<ILine> root = MasterDataSet(master, set))
            RemoveTopLines(root.Get());
}

kv::ComPtr<IXMLDOMDocument> LoadImportDocument(const std::u16string& path)
{
    kv::ComPtr<IXMLDOMDocument> document;
    const HRESULT hr = LoadXmlDocument(path, document.GetAddressOf());
    // The pointer is tested before hr, so a failure that left no document is told as a creation
    // error. Any result other than S_OK, S_FALSE included, then counts as a failed load.
    if (!document)
        throw RaisedText(kErrXmlDomCreate);
    if (hr != S_OK)
        throw RaisedText(kErrFileLoad);
    return document;
}

std::u16string WithoutNameCharacters(std::u16string text)
{
    // "a/b:c" becomes "abc"; a text made up of such characters alone becomes empty.
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char16_t c) { return std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos; }),
               text.end());
    return text;
}

}  // namespace osgard

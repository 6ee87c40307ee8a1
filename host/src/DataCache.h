// DataCache ("Stavel4.DataCache"): GUIDs, texts and 60-byte font records
// stored once and named by an index, kept with the streams that refer to
// them (FORMATS.md, "Data cache").
#pragma once

#include "idl/QMDataSetLibrary.h"

#include <kvcom/object.h>

#include <array>
#include <string>
#include <vector>

namespace kvhost {

inline constexpr size_t kFontRecordSize = 60;

class CDataCache : public kv::ComImpl<CDataCache, IDataCache> {
public:
    HRESULT GetGUID(int index, GUID* value) noexcept override;
    HRESULT SetGUID(GUID value, int* index) noexcept override;
    HRESULT GetBSTR(int index, BSTR* value) noexcept override;
    HRESULT SetBSTR(BSTR value, int* index) noexcept override;
    HRESULT GetLOGFONT(int index, unsigned char* font) noexcept override;
    HRESULT SetLOGFONT(unsigned char* font, int* index) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;

protected:
    ~CDataCache() override = default;

private:
    std::vector<GUID> m_guids;
    std::vector<std::u16string> m_strings;
    std::vector<std::array<unsigned char, kFontRecordSize>> m_fonts;
};

}  // namespace kvhost

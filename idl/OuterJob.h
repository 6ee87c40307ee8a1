// Contracts of the external-task services that the host's property frame
// offers through its page site: the host hands out a provider, which lets the
// planner choose a task file and brings a job up to date from it.
#pragma once

#include <kvcom/unknown.h>

struct IOuterJobHost : IUnknown {
    KV_INTERFACE_ID(IUnknown, "16385BEE-EFB2-43C7-A6DC-88928E76BDC7");
    virtual HRESULT GetOuterJobProvider(IUnknown** provider) noexcept = 0;  // 3
};

struct IOuterJobProvider : IUnknown {
    KV_INTERFACE_ID(IUnknown, "522CFB4E-E47C-4FB2-A156-20ECE6DC3B54");
    // S_OK with the chosen file's path; anything else when nothing was chosen.
    virtual HRESULT ChooseFile(BSTR* path) noexcept = 0;  // 3
    virtual HRESULT UpdateJob(IUnknown* job) noexcept = 0;  // 4
};

inline constexpr IID IID_IOuterJobHost = IOuterJobHost::iid;
inline constexpr IID IID_IOuterJobProvider = IOuterJobProvider::iid;

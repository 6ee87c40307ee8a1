// The part of GDI+ the system uses: start-up, the image encoders and a
// bitmap made from a GDI bitmap that is saved to a file (JPEG, PNG or BMP by
// the encoder's class ID).
#pragma once

#include <kvcom/guid.h>
#include <kvgdi/wingdi.h>

namespace Gdiplus {

// Declares the steps that turn a GDI bitmap into an image file. GdiplusStartup yields a token, the
// two encoder calls give the list to choose a class ID from, and Save on a Bitmap takes that ID.
// GdiplusShutdown takes the token back once the images are gone. Ok is zero, so a nonzero status
// means failure.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
};

struct GdiplusStartupInput {
    uint32_t GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

struct ImageCodecInfo {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

struct EncoderParameter {
    GUID Guid;
    ULONG NumberOfValues;
    ULONG Type;
    void* Value;
};
struct EncoderParameters {
    UINT Count;
    // Declared with one element but used as an open-ended tail that Count measures: two parameters
    // need sizeof(EncoderParameters) + sizeof(EncoderParameter) bytes.
    EncoderParameter Parameter[1];
};
#define EncoderParameterValueTypeLong 4
inline constexpr GUID EncoderQuality = kv::MakeGuid("{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}");

typedef ULONG_PTR GpToken;

KV_EXPORT Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                GdiplusStartupOutput* output) noexcept;
KV_EXPORT void GdiplusShutdown(ULONG_PTR token) noexcept;
// By the GDI+ contract, size is the bytes for the whole list and may exceed count *
// sizeof(ImageCodecInfo), so allocate by size.
KV_EXPORT Status GetImageEncodersSize(UINT* count, UINT* size) noexcept;
KV_EXPORT Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders) noexcept;

class KV_EXPORT Image {
public:
    virtual ~Image();
    // A copy would hold the same m_bitmap handle and leave one bitmap with two owners.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Status Save(const WCHAR* fileName, const CLSID* encoder, const EncoderParameters* params = nullptr) noexcept;
    UINT GetWidth() noexcept;
    UINT GetHeight() noexcept;
    Status GetLastStatus() noexcept;

protected:
    Image() = default;
    HBITMAP m_bitmap = nullptr;  // a copy of the pixels
    Status m_status = Ok;
};

class KV_EXPORT Bitmap : public Image {
public:
    // A noexcept constructor returns nothing, so a failure shows up through GetLastStatus.
    Bitmap(HBITMAP bitmap, HPALETTE palette) noexcept;
    static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette) noexcept;
};

}  // namespace Gdiplus

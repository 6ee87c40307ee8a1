// The class factory of a class that has one object per process.
#pragma once

#include <kvcom/object.h>

namespace kv {

// A class factory that hands the same object of T to every request: made at
// the first one and held by the library (one per process) until the library
// is unloaded at the end of the process.
template <class T>
class SingletonClassFactory : public ComImpl<SingletonClassFactory<T>, IClassFactory> {
public:
    static constexpr bool kLocksModule = false;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        struct Held {
            T* object = nullptr;
            ~Held()
            {
                if (object)
                    object->Release();
            }
        };
        static Held the;
        if (!the.object) {
            HRESULT hr = CreateObject(&the.object);
            if (FAILED(hr))
                return hr;
        }
        return the.object->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) noexcept override
    {
        if (lock)
            Module().Lock();
        else
            Module().Unlock();
        return S_OK;
    }

protected:
    ~SingletonClassFactory() override = default;
};

template <class T>
HRESULT SingletonClassObjectOf(REFIID riid, void** ppv) noexcept
{
    return CreateInstance<SingletonClassFactory<T>>(riid, ppv);
}

}  // namespace kv

#pragma once
// Holds one COM interface pointer and releases it when it goes out of scope.

#include <objbase.h>

template <typename T>
class CComPtr {
public:
    CComPtr() = default;
    ~CComPtr() { Release(); }
    CComPtr(const CComPtr&) = delete;
    CComPtr& operator=(const CComPtr&) = delete;

    operator T*() const { return p; }
    T* operator->() const { return p; }
    // For an API's out-parameter; any interface held before is released.
    T** operator&() { Release(); return &p; }

    void Release()
    {
        if (p) {
            T* held = p;
            p = nullptr;
            held->Release();
        }
    }

    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL)
    {
        Release();
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
    }

    template <typename Q>
    HRESULT QueryInterface(Q** out) const
    {
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }

    T* p = nullptr;
};

// The error the network view's model raises inside the view: an HRESULT with
// a text, caught where the view's COM methods and window messages end.
#pragma once

#include <kvcom/guid.h>
#include <kvcom/types.h>

#include <stdexcept>

namespace nodrel {

class CNetViewError : public std::runtime_error {
public:
    explicit CNetViewError(HRESULT hr, const char* what = "network view error") : std::runtime_error(what), m_hr(hr) {}
    HRESULT Result() const noexcept { return m_hr; }

private:
    HRESULT m_hr;
};

}  // namespace nodrel

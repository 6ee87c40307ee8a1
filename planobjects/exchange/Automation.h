// Calls into an automation server by member name, as the MS Project export
// makes them: each call answers its result and throws the server's HRESULT
// (as AutomationFailure) when it fails.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

#include <string>
#include <vector>

namespace osgard {

struct AutomationFailure {
    HRESULT hr;
    std::u16string description;  // the server's error information, when it gave one
};

// The locale the calls name their members in, unless a call names another.
inline constexpr LCID kAutomationLocale = 1024;

// One argument, owning its value.
class AutoArg {
public:
    AutoArg(int value);
    AutoArg(double value);
    AutoArg(bool value);
    AutoArg(const std::u16string& text);
    AutoArg(IDispatch* object);
    static AutoArg Date(double oleDate);
    static AutoArg Missing();
    AutoArg(const AutoArg& other);
    ~AutoArg();
    const VARIANT& Value() const { return m_value; }

private:
    AutoArg() = default;
    VARIANT m_value{};
};

// A result, cleared when it goes.
class AutoResult {
public:
    AutoResult() = default;
    AutoResult(AutoResult&& other) noexcept : m_value(other.m_value) { other.m_value.vt = VT_EMPTY; }
    ~AutoResult() { VariantClear(&m_value); }
    VARIANT* Put() { return &m_value; }
    bool IsTrue() const { return m_value.vt == VT_BOOL && m_value.boolVal != 0; }
    kv::ComPtr<IDispatch> Object() const;
    int Int() const;
    // A text result (empty for none); any other kind throws.
    std::u16string Text() const;

private:
    VARIANT m_value{};
};

AutoResult AutoGet(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args = {},
                   LCID locale = kAutomationLocale);
AutoResult AutoCall(IDispatch* object, const char16_t* name, const std::vector<AutoArg>& args = {},
                    LCID locale = kAutomationLocale);
void AutoPut(IDispatch* object, const char16_t* name, const AutoArg& value, LCID locale = kAutomationLocale);

}  // namespace osgard

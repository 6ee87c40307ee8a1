// The forms of command IDs in a view's profile besides the view's standard
// names: "$DataForm.Script." followed by a procedure of the data form, and
// "$DataForm.Module." followed by a module name, a dot and a method name.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavrin::kit {

inline constexpr std::u16string_view kScriptPrefix = u"$DataForm.Script.";
inline constexpr std::u16string_view kModulePrefix = u"$DataForm.Module.";

// Both prefixes are compared case-sensitively and need text behind them.
bool IsScriptCommandId(std::u16string_view id) noexcept;
bool IsModuleCommandId(std::u16string_view id) noexcept;

// The procedure behind the script prefix, unchanged (dots and blanks
// included); empty when the ID is no script command ID.
std::u16string GetProcedureName(std::u16string_view id);

// The table view's 24 standard command names, in the order of its profile.
std::span<const char16_t* const> TableViewCommandNames() noexcept;

struct ModuleMethod {
    std::u16string module;
    std::u16string method;
};
// Module before the first dot behind the module prefix, method after it (the
// method may hold further dots). Both empty when the prefix is missing or
// nothing follows it, or when that dot is missing or first or last.
ModuleMethod ParseModuleMethod(std::u16string_view id);

}  // namespace tavrin::kit

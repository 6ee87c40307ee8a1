// Splitting of script and module command IDs.
#include "kit/CommandIds.h"

namespace tavrin::kit {

namespace {

bool HasPrefixAndMore(std::u16string_view id, std::u16string_view prefix) noexcept
{
    return id.size() > prefix.size() && id.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool IsScriptCommandId(std::u16string_view id) noexcept { return HasPrefixAndMore(id, kScriptPrefix); }

bool IsModuleCommandId(std::u16string_view id) noexcept { return HasPrefixAndMore(id, kModulePrefix); }

std::u16string GetProcedureName(std::u16string_view id)
{
    if (!IsScriptCommandId(id))
        return {};
    return std::u16string(id.substr(kScriptPrefix.size()));
}

ModuleMethod ParseModuleMethod(std::u16string_view id)
{
    // The ID comes from the view's profile, which a form view type may carry
    // in the plan file. The split only names a module of the form and one of
    // its methods: the host creates a form's modules solely from classes
    // registered by this installation, and the method is looked up by name on
    // that object, so the text picks among what the form already offers.
    if (!IsModuleCommandId(id))
        return {};
    const std::u16string_view rest = id.substr(kModulePrefix.size());
    const size_t dot = rest.find(u'.');
    if (dot == std::u16string_view::npos || dot == 0 || dot + 1 == rest.size())
        return {};
    return {std::u16string(rest.substr(0, dot)), std::u16string(rest.substr(dot + 1))};
}

std::span<const char16_t* const> TableViewCommandNames() noexcept
{
    static const char16_t* const kNames[] = {
        u"FilePageSetupCommand",    u"FilePrintPreviewCommand", u"FilePrintCommand",
        u"SaveImageCommand",        u"EditDeleteCommand",       u"EditCutCommand",
        u"EditCopyCommand",         u"EditPasteCommand",        u"EditSelectLineCommand",
        u"EditSelectMasterCommand", u"EditSelectAllCommand",    u"EditFindCommand",
        u"EditFindNextCommand",     u"FormPropertiesCommand",   u"ProjectSettingsCommand",
        u"FormatFontCommand",       u"FormatColorCommand",      u"MasterCreateCommand",
        u"MasterDeleteCommand",     u"LineCreateBeforeCommand", u"LineCreateAfterCommand",
        u"LineDeleteCommand",       u"LineLevelUpCommand",      u"LineLevelDownCommand",
    };
    return kNames;
}

}  // namespace tavrin::kit

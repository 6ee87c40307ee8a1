// The type catalogue: the definitions of the document, form, master and line
// types with their properties and cells, read from and written to the text
// form that FORMATS.md describes.
#pragma once

#include <kvcom/guid.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvhost {

struct CellDef {
    int id = 0;
    std::u16string name;
    std::u16string dataType;  // the catalogue's token: "integer", ..., "none" or a class ID
    CLSID dataClsid{};        // GUID_NULL for "none"
    int flags = 0;
    bool hasInit = false;
    std::u16string init;
};

struct PropertyDef {
    GUID id{};
    std::u16string name;
    int type = 0;             // 1 data cell, 2 data set
    std::u16string dataType;  // data cells
    CLSID dataClsid{};
    GUID setType{};           // data sets: the root line's type
    int flags = 0;
    bool hasInit = false;
    std::u16string init;
};

struct ModuleDef {
    std::u16string name;
    std::u16string progId;
    int flags = 0;
};

struct ScriptDef {
    std::u16string name;
    std::u16string text;
};

enum class TypeKind { Line = 1, Master = 2, Form = 3, Document = 4 };

struct TypeDef {
    TypeKind kind = TypeKind::Line;
    GUID id{};
    std::u16string name;
    std::u16string description;
    CLSID clsid{};
    int flags = 0;
    GUID category{};
    std::vector<CellDef> cells;
    std::vector<PropertyDef> properties;
    std::vector<ModuleDef> modules;
    std::vector<std::u16string> pages;
    std::vector<ScriptDef> scripts;
    std::vector<GUID> masters;   // forms: the master types they may hold
    std::vector<GUID> initial;   // forms: the masters Init creates
    std::vector<CLSID> recalc;   // masters: their recalc modules

    const CellDef* FindCell(int id) const noexcept;
    const CellDef* FindCellByName(std::u16string_view name) const noexcept;  // letter case ignored
    const PropertyDef* FindProperty(const GUID& id) const noexcept;
    const PropertyDef* FindPropertyByName(std::u16string_view name) const noexcept;  // A-Z case ignored
};

struct CategoryDef {
    TypeKind kind = TypeKind::Line;
    GUID id{};
    std::u16string name;
};

struct Catalogue {
    std::vector<CategoryDef> categories;
    std::vector<TypeDef> lines;
    std::vector<TypeDef> masters;
    std::vector<TypeDef> forms;
    std::vector<TypeDef> documents;  // at most one

    std::vector<TypeDef>& Of(TypeKind kind) noexcept;
    const std::vector<TypeDef>& Of(TypeKind kind) const noexcept;
    const TypeDef* Find(TypeKind kind, const GUID& id) const noexcept;
    const TypeDef* FindByName(TypeKind kind, std::u16string_view name) const noexcept;  // exact
    const CategoryDef* FindCategory(TypeKind kind, const GUID& id) const noexcept;
};

// Parses catalogue text (UTF-8). On failure `out` is left as it was and
// `error` names the line and the fault.
bool ParseCatalogue(std::string_view text, Catalogue& out, std::string* error);
// Writes the text form; ParseCatalogue reads it back to an equal catalogue.
std::string WriteCatalogue(const Catalogue& c);
// Adds the types of `from` to `into`, replacing those with the same ID.
void MergeCatalogue(Catalogue& into, const Catalogue& from);
// The catalogue compiled into the library.
std::string_view PlanCatalogueText() noexcept;
// The table view types of a new plan (catalogue/table-views.xml), UTF-8 XML.
std::string_view PlanTableViewsXml() noexcept;
// The calendar view types every new plan starts with (catalogue/calendar-views.xml).
std::string_view PlanCalendarViewsXml() noexcept;
// The network view types of a new plan (catalogue/net-views.xml), UTF-8 XML.
std::string_view PlanNetViewsXml() noexcept;

// Class ID of a data-type token; false for an unknown token.
bool DataTypeClsid(std::u16string_view token, CLSID& out) noexcept;

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace kvhost

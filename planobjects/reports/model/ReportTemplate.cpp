/*
 * Supplies the default values of a report template, the equality of templates and their parts, and
 * the built-in list. A built-in template is made in two steps: Make fills in name, row kind and
 * columns, then SetCondition adds a filter where one is needed. Equality nests the same way as the
 * data, from the template through pages, columns and filter down to a single comparison.
 */
#include "model/ReportTemplate.h"

#include "processors/filter/FilterConditions.h"

#include <kvcom/text.h>

#include <cstring>

namespace reports {

namespace {

std::string Ansi(std::u16string_view text) { return kv::ToAnsi(text); }

// The code serves as the index into the table, so the entry at position n has to be the one for
// code n.
CompareOption Comparison(int code)
{
    const osgard::SCompareOptionName& entry = osgard::CompareOptionNames[code];
    return {entry.code, entry.text, entry.operands};
}

// A template whose filter has one condition in its first group, named after
// the template and switched on.
void SetCondition(CReportTemplate& t, uint16_t fieldID, std::u16string fieldName, int32_t valueType, int code,
                  std::u16string operand1, std::u16string operand2, std::vector<std::u16string> values)
{
    // Starts from an empty filter so that the caption set by the constructor and any earlier
    // conditions are gone. The name has to be set before this call, because the caption is copied
    // from it.
    t.Filter = ReportFilter{};
    t.Filter.Caption = t.Name;
    FilterCondition c;
    c.Field.FieldID = fieldID;
    c.Field.FieldName = std::move(fieldName);
    c.Field.ValueType = valueType;
    // The field offers just the one comparison that its condition uses.
    c.Field.Operators = {Comparison(code)};
    c.Field.ValueList = std::move(values);
    c.Operand1 = std::move(operand1);
    c.Operand2 = std::move(operand2);
    t.Filter.Group1 = {std::move(c)};
    t.FilterOn = 1;
}

CReportTemplate Make(std::u16string name, int32_t rowKind, uint8_t columnTotals,
                     std::initializer_list<std::pair<uint16_t, std::u16string>> columns)
{
    CReportTemplate t;
    // Name and column captions are held as ANSI text, while the field name, operands and values of
    // a filter stay UTF-16.
    t.Name = Ansi(name);
    t.RowKind = rowKind;
    t.ColumnTotals = columnTotals;
    for (const auto& [id, caption] : columns)
        t.Columns.push_back({id, Ansi(caption)});
    return t;
}

}  // namespace

SFontRecord DefaultReportFont()
{
    SFontRecord f;
    // A negative height asks Windows for a character height of 11 rather than a cell height, which
    // would include the internal leading.
    f.lfHeight = -11;
    f.lfCharSet = 204;  // Cyrillic
    // Copies the six letters without a terminator; the rest of the array is already zero and ends
    // the name.
    std::memcpy(f.lfFaceName.data(), "Tahoma", 6);
    return f;
}

CReportTemplate::CReportTemplate()
{
    Header.CenterText = "$ReportName\r\n$CreateDate";
    Footer.CenterText = Ansi(u"Отчет составил:");
    // Stays in place for templates that get no condition; SetCondition replaces it with the
    // template's name.
    Filter.Caption = Ansi(u"[Примененный фильтр]");
}

bool operator==(const ReportColumn& a, const ReportColumn& b)
{
    // Captions are widened first so that letter case is ignored on UTF-16 text and not on bytes of
    // the ANSI code page.
    return a.ColumnID == b.ColumnID && kv::EqualsNoCase(kv::FromAnsi(a.Caption), kv::FromAnsi(b.Caption));
}

bool operator==(const PageDesign& a, const PageDesign& b)
{
    return a.LeftText == b.LeftText && a.RightText == b.RightText && a.CenterText == b.CenterText &&
           a.LeftFont == b.LeftFont && a.RightFont == b.RightFont && a.CenterFont == b.CenterFont;
}

bool operator==(const CReportTemplate& a, const CReportTemplate& b)
{
    // The column count and the flags come first, so most unequal pairs are settled before texts
    // and lists are compared. Columns are compared by position: the same columns in another order
    // make a different template.
    return a.Columns.size() == b.Columns.size() && a.WholeProject == b.WholeProject &&
           a.FirstParamEachPage == b.FirstParamEachPage && a.ColumnTotals == b.ColumnTotals &&
           a.FilterOn == b.FilterOn && a.RowTotals == b.RowTotals && a.Filter == b.Filter &&
           a.Footer == b.Footer && a.Header == b.Header && a.TimeInterval == b.TimeInterval &&
           a.RowKind == b.RowKind && a.Name == b.Name && a.Columns == b.Columns;
}

std::vector<CReportTemplate> BuiltInTemplates()
{
    using osgard::CO_EQUAL;
    using osgard::CO_IN_RANGE;
    // A named initializer list keeps its elements alive until the function returns, so both
    // templates below can copy from it; it must not be returned or stored.
    const std::initializer_list<std::pair<uint16_t, std::u16string>> milestoneColumns = {
        {100, u"Номер"}, {102, u"Наименование"}, {105, u"Дата начала"}, {106, u"Дата окончания"},
        {113, u"Длительность"}, {0xFF08, u"Стоимость"}};
    const std::initializer_list<std::pair<uint16_t, std::u16string>> resourceHead = {
        {0, u"Шифр"}, {1, u"Наименование"}, {2, u"Единицы измерения"}, {3, u"Стоимость единицы"}};

    std::vector<CReportTemplate> list;
    list.push_back(Make(u"Сводка по проекту", RK_PROJECT, 0,
                        {{0xFF04, u"Даты"}, {0xFF05, u"Длительность"}, {0xFF06, u"Стоимость"},
                         {0xFF07, u"Состояние задач"}}));

    CReportTemplate t = Make(u"Вехи", RK_JOBS, 1, milestoneColumns);
    // The operand is one of the four texts offered as values, so the two have to be spelled alike.
    SetCondition(t, 161, u"Тип работ", 7, CO_EQUAL, u"Веха", u"",
                 {u"Работа", u"Критическая работа", u"Веха", u"Группа"});
    list.push_back(t);

    // Make returns a whole new template, so nothing of the previous filter carries over; the list
    // already holds its own copy.
    t = Make(u"Критические работы", RK_JOBS, 1, milestoneColumns);
    // Critical jobs are picked by the value 0 in the field captioned as total float, not by the
    // job type used above.
    SetCondition(t, 135, u"Полный резерв", 3, CO_EQUAL, u"0", u"", {u"0"});
    list.push_back(t);

    t = Make(u"Выполняющиеся работы", RK_JOBS, 1,
             {{100, u"Номер"}, {102, u"Наименование"}, {105, u"Дата начала"}, {106, u"Дата окончания"},
              {113, u"Длительность"}, {139, u"% завершения"}, {138, u"Выполненный объем работ"},
              {141, u"Стоимость выполненных работ"}});
    // The operands 1 and 99 leave 0 and 100 to the two templates below, which test the same field
    // for equality.
    SetCondition(t, 139, u"% завершения", 3, CO_IN_RANGE, u"1", u"99", {u"0", u"100"});
    list.push_back(t);

    t = Make(u"Завершенные работы", RK_JOBS, 1,
             {{100, u"Номер"}, {102, u"Наименование"}, {105, u"Дата начала"}, {106, u"Дата окончания"},
              {113, u"Длительность"}, {103, u"Объем"}, {0xFF08, u"Стоимость"}});
    SetCondition(t, 139, u"% завершения", 3, CO_EQUAL, u"100", u"", {u"0", u"100"});
    list.push_back(t);

    t = Make(u"Не начатые работы", RK_JOBS, 1,
             {{100, u"Номер"}, {102, u"Наименование"}, {105, u"Дата начала"}, {106, u"Дата окончания"},
              {113, u"Длительность"}});
    SetCondition(t, 139, u"% завершения", 3, CO_EQUAL, u"0", u"", {u"0", u"100"});
    list.push_back(t);

    t = Make(u"Расход материалов (Дни)", RK_MATERIALS, 1, resourceHead);
    // The value column differs between materials and machines, so it is added after the shared
    // four-column head.
    t.Columns.push_back({0xFF03, Ansi(u"Расход")});
    list.push_back(t);

    t = Make(u"Расход машин (Дни)", RK_MACHINES, 1, resourceHead);
    t.Columns.push_back({0xFF01, Ansi(u"Расход")});
    list.push_back(t);

    // Every column here has an ID above 0xFF00, so the report builder computes all of them.
    list.push_back(Make(u"Работы и ресурсы", RK_JOBS_WITH_RESOURCES, 0,
                        {{0xFF11, u"Номер"}, {0xFF12, u"Шифр"}, {0xFF13, u"Работы"}, {0xFF14, u"Объем"},
                         {0xFF15, u"Ед. измерения"}, {0xFF16, u"Длительность"}, {0xFF17, u"Дата начала"},
                         {0xFF18, u"Дата окончания"}, {0xFF19, u"Исполнитель"}, {0xFF1A, u"% завершения"}}));
    return list;
}

}  // namespace reports

// Declared in the global namespace beside its type: std::vector finds the operator for its
// elements by argument-dependent lookup, which would not search namespace reports.
bool operator==(const CompareOption& a, const CompareOption& b)
{
    return a.OperandCount == b.OperandCount && a.Code == b.Code && a.Text == b.Text;
}

bool operator==(const FilterField& a, const FilterField& b)
{
    return a.FieldID == b.FieldID && a.FieldName == b.FieldName && a.ValueType == b.ValueType &&
           a.Operators == b.Operators;
}

bool operator==(const FilterCondition& a, const FilterCondition& b)
{
    return a.Operand1 == b.Operand1 && a.Operand2 == b.Operand2 && a.Field == b.Field;
}

bool operator==(const ReportFilter& a, const ReportFilter& b)
{
    // Conditions are compared by position within their group, so swapping two of them makes the
    // filters unequal.
    return a.Group1.size() == b.Group1.size() && a.Group2.size() == b.Group2.size() &&
           a.BothGroups == b.BothGroups && a.Group1AllOf == b.Group1AllOf && a.Group2AllOf == b.Group2AllOf &&
           a.Caption == b.Caption && a.Group1 == b.Group1 && a.Group2 == b.Group2 && a.FilterKind == b.FilterKind;
}

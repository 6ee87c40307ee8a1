// The filter of a report template as plain values: the comparison a
// condition makes, the field it tests, the condition and the two condition
// groups. The report templates keep them and the host's report source hands
// out lists of them; their stream form and equality live with the report
// templates (planobjects/reports).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One comparison: a comparison code (1 equal .. 10 does not contain), the
// text the user sees and the number of operand texts it takes.
struct CompareOption {
    int32_t Code = 0;
    std::u16string Text;
    int32_t OperandCount = 0;
};

// The value a condition tests. FieldID is a cell ID of the row's line type,
// or from 0xFF00 up a value the report computes; it is held unsigned so that
// those IDs compare as the numbers they are.
struct FilterField {
    uint16_t FieldID = 0xFFFF;
    std::u16string FieldName;
    int32_t ValueType = 0;
    std::vector<CompareOption> Operators;  // in a condition: the one chosen comparison
    std::vector<std::u16string> ValueList;  // allowed texts, or the texts of the limits
};

struct FilterCondition {
    FilterField Field;
    std::u16string Operand1;
    std::u16string Operand2;  // the upper bound of a range
};

struct ReportFilter {
    std::vector<FilterCondition> Group1;
    std::vector<FilterCondition> Group2;
    uint8_t BothGroups = 1;   // 1: a row passes both groups; 0: either is enough
    uint8_t Group1AllOf = 1;  // 1: every condition of Group1 holds; 0: one is enough
    uint8_t Group2AllOf = 1;
    std::string Caption;      // ANSI code page
    int32_t FilterKind = 2;
};

// Writes Vessora line records field by field for the tests: the expense
// record and its resources, the data objects, cells and factor records of
// both layouts, in the order the format stores them.
#pragma once

#include "common/ByteIO.h"

#include <kvcom/guid.h>

#include <string>
#include <vector>

namespace pellix::test {

inline const GUID kTextCell = kv::MakeGuid("6B23EC27-8230-11D4-87DE-0050044AA744");
inline const GUID kIntCell = kv::MakeGuid("6A137E39-733C-11D4-87CA-0050044AA744");
inline const GUID kUnknownCell = kv::MakeGuid("00000000-1111-2222-3333-444444444444");

struct ResourceSpec {
    std::u16string code, name, unit;
    double first = 0, second = 0;
    uint8_t used = 0;
};

struct ExpenseSpec {
    std::u16string code = u"ФЕР01-01-001", name = u"Разработка грунта", unit = u"1000 м3";
    double quantity = 2.5, directCost = 100, wages = 20, machineCost = 30, operatorsWages = 5, materialsCost = 45;
    double q[8] = {};  // Q1 to Q8
    std::vector<ResourceSpec> materials, machines, labour;
};

class VsoRecordWriter {
public:
    common::ByteWriter out;

    std::vector<uint8_t> Bytes() const { return out.Bytes(); }

    void Text(std::u16string_view text) { out.Text(text); }
    void Count(int32_t n) { out.I32(n); }
    void Zeros(size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            out.U8(0);
    }

    // The kind-4 data object after its kind.
    void Expense(int version, const ExpenseSpec& e)
    {
        Text(e.code), Text(e.name), Text(u"не используется"), Text(e.unit);
        out.F64(0);
        for (double v : {e.directCost, e.wages, e.machineCost, e.operatorsWages, e.materialsCost})
            out.F64(v);
        out.I32(0), out.F64(0);
        Text(u"a"), Text(u"b");
        out.F64(0);
        out.I32(int32_t(e.materials.size())), out.I32(int32_t(e.machines.size())),
            out.I32(int32_t(e.labour.size()));
        out.F64(e.quantity);
        for (double v : e.q)
            out.F64(v);
        for (const auto& m : e.materials) {
            out.I32(1);
            Text(m.code), Text(m.name), Text(m.unit);
            if (version < 2)
                out.U16(0), out.U16(0);
            out.U16(0);
            out.F64(m.first), out.F64(m.second), out.F64(0);
            out.U8(m.used);
        }
        for (const auto& m : e.machines) {
            out.I32(2);
            Text(m.code), Text(m.name), Text(m.unit);
            out.U16(0);
            out.F64(m.first), out.F64(m.second);
        }
        for (const auto& l : e.labour) {
            Text(l.code), Text(l.name), Text(l.unit);
            if (version >= 2)
                out.F64(l.first);
            out.U16(0);
            out.F64(l.second), out.F64(0);
        }
    }

    // int32, int32, ten lengths and the bytes of the non-zero ones.
    void LengthsBlock(std::initializer_list<int32_t> lengths)
    {
        out.I32(0), out.I32(0);
        std::vector<int32_t> all(lengths);
        all.resize(10);
        for (int32_t l : all)
            out.I32(l);
        for (int32_t l : all)
            if (l > 0)
                Zeros(size_t(l));
    }

    void Factor(bool wide, uint16_t mask)
    {
        out.U16(1), out.F64(1.15), out.U8(0);
        out.U8(wide ? 1 : 0);
        Zeros(wide ? 12 : 3);
        for (const char16_t* s : {u"К1", u"", u"зимн"}) {
            std::u16string_view t(s);
            out.U8(uint8_t(t.size()));
            for (char16_t c : t)
                out.U16(uint16_t(c));
        }
        out.U16(mask);
        for (uint16_t bit = 1; bit <= 0x80; bit <<= 1)
            if (mask & bit)
                out.F64(1.2);
    }

    // A current-layout record: narrow fields, `cells` cells of the given
    // types (GUIDs, or indices when `cacheIndices`), a data object written
    // by `object` (after its width byte), factor records, and for version 2
    // and later the byte B (0 with a second factor list) unless `noTail`.
    template <class Object>
    void CurrentRecord(uint8_t version, Object&& object, const std::vector<GUID>& cellTypes = {},
                       bool cacheIndices = false, bool noTail = false)
    {
        out.I32(-1);
        out.U8(version);
        out.U8(0), Zeros(3);
        out.U8(1), Zeros(12);
        out.U8(0);
        const uint8_t rows = 2, columns = 1;
        for (uint8_t v : {rows, columns, uint8_t(cellTypes.size()), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0)})
            out.U8(v);
        out.U16(0), out.I32(0);
        out.U8(0), Zeros(size_t(rows + 1) * 2);
        out.U8(1), Zeros(size_t(columns + 1) * 4);
        out.U8(0), Zeros(size_t(rows) * columns);
        Text(u"заголовок"), Count(-1);
        object(*this);
        for (size_t i = 0; i < cellTypes.size(); ++i) {
            out.U8(1), Zeros(14);
            out.U8(0), Zeros(5), Zeros(8);
            Zeros(cacheIndices ? 2 : 60);
            out.U8(1);
            if (cacheIndices)
                out.U16(uint16_t(i));
            else
                out.Guid(cellTypes[i]);
            CellValue(cellTypes[i]);
            out.I32(2);
            out.U8(1), Zeros(16);
            out.U8(0), Zeros(8);
        }
        out.U8(0);
        out.U8(1), Zeros(16);
        out.U8(1), LengthsBlock({3, 0, 5});
        out.U16(2);
        Factor(false, 0x81);
        Factor(true, 0x7F);
        if (version > 1 && !noTail) {
            out.U8(0);
            out.I32(0), out.I32(0);
            Text(u"доп");
            out.U16(1);
            Factor(false, 0);
        }
    }

    // A value for the two cell types the tests use.
    void CellValue(const GUID& type)
    {
        if (type == kTextCell)
            Text(u"значение");
        else if (type == kIntCell)
            out.I32(42);
    }
};

}  // namespace pellix::test

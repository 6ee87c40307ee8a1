// The shared fixture of the type tests.
#include "TypeFixture.h"

#include "types/TypeStreams.h"

#include <sstream>

namespace tavrin::types::test {

// Builds the records by hand, links included. The order is part of the contract: tests take
// masters[0] as master A and count pasted types after these two.
TypeSet MakeFixture()
{
    TypeSet types;
    auto form = std::make_shared<CFormTblViewTypeData>();
    form->typeID = kFormID;
    form->name = u"Табличный";
    form->dataFormTypeIDs = {kDataFormID};
    form->gui->location = GUI_LOCATION_TEXT;
    form->gui->profile = u"<Profile Name=\"P\"/>";
    types.forms.push_back(form);

    auto a = std::make_shared<CMasterTblViewTypeData>();
    a->typeID = kMasterA;
    a->name = u"Расчет";
    a->dataMasterTypeID = kDataMasterID;
    a->flags = MASTER_VIEW_ROOT;
    auto a1 = std::make_shared<CLineTblViewTypeData>();
    a1->typeID = kLineA1;
    a1->name = u"Работа";
    // Each line names the master view that holds it; nothing here sets this link, so it must match
    // the list the line is put into below.
    a1->viewMasterTypeID = kMasterA;
    a1->dataLineTypeID = kDataLineID;
    auto c0 = a1->CreateCell();
    c0->text = u"Код";
    c0->dataCellID = 101;
    c0->x = 1, c0->y = 2, c0->w = 30, c0->h = 40;
    c0->backColor = 0x123456;
    // Leaves the text and the rectangle at their defaults, in contrast to the first cell, which
    // sets both.
    auto c1 = a1->CreateCell();
    c1->dataCellID = 102;
    c1->readOnly = 1;
    auto a2 = std::make_shared<CLineTblViewTypeData>();
    a2->typeID = kLineA2;
    a2->name = u"Пустая";
    a2->viewMasterTypeID = kMasterA;
    a2->flags = 0;
    a->lines = {a1, a2};
    types.masters.push_back(a);

    auto b = std::make_shared<CMasterTblViewTypeData>();
    b->typeID = kMasterB;
    b->name = u"Итоги";
    auto b1 = std::make_shared<CLineTblViewTypeData>();
    b1->typeID = kLineB1;
    b1->name = u"Итог";
    b1->viewMasterTypeID = kMasterB;
    b1->CreateCell()->text = u"Всего";
    b->lines = {b1};
    types.masters.push_back(b);
    return types;
}

// Splits at white space, so "02 00" gives two bytes and an empty text none. A word that doesn't
// start as a hex number makes std::stoul throw, and of a larger value only the low byte is kept:
// "1FF" gives FF.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        bytes.push_back(uint8_t(std::stoul(byte, nullptr, 16)));
    return bytes;
}

template <class Record>
std::vector<uint8_t> BytesOf(const Record& record)
{
    common::ByteWriter out;
    WriteRecord(out, record);
    return out.TakeBytes();
}
// The header only declares BytesOf and its body is in this file, so each record type that tests
// pass needs a line here; without one the test program doesn't link.
template std::vector<uint8_t> BytesOf(const CCellTblViewTypeData&);
template std::vector<uint8_t> BytesOf(const CLineTblViewTypeData&);
template std::vector<uint8_t> BytesOf(const CMasterTblViewTypeData&);
template std::vector<uint8_t> BytesOf(const CFormTblViewTypeData&);
template std::vector<uint8_t> BytesOf(const CGuiDescriptionData&);

}  // namespace tavrin::types::test

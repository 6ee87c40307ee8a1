/*
 * Builds one set of form, object and link view types, and compares two records of a kind field by
 * field. The first form view type names the object and link view types by ID, so those two fields
 * are filled in only once the types they name exist. Tests send the set through a storage form,
 * then hand the original and what came back to the comparisons. Each call builds a new set, so a
 * test can change its own copy without touching another's.
 */
#include "NetTypesFixture.h"

#include <algorithm>

namespace nodrel::test {

CNetViewTypeSet FixtureTypes()
{
    CNetViewTypeSet types;
    types.forms.push_back(NewFormViewType(types.forms));
    types.forms.push_back(NewFormViewType(types.forms));
    CFormNetViewTypeData& form = *types.forms[0];
    form.dataFormTypeID = kDataForm;
    form.dataMasterTypeID = kMaster;
    form.clsid = kv::MakeGuid("A5000000-0000-0000-0000-000000000001");
    form.paperLength = 2100;
    form.paperWidth = 1480;
    form.paperOrientation = 2;
    types.forms[1]->dataFormTypeID = kOtherDataForm;

    types.objects.push_back(NewObjectViewType(types.objects));
    CObjectNetViewTypeData& object = *types.objects[0];
    object.dataFormTypeID = kDataForm;
    object.dataMasterTypeID = kMaster;
    object.objectPropID = kJobsProp;
    object.dataLineTypeID = kJobLine;
    object.idCellID = 1;
    object.nameCellID = 2;
    // A new object view type already has one cell view. Narrowed to 50, it leaves x = 50 to 150 to
    // the two added next: one over y 0 to 50, the other over y 50 to 150.
    object.cells[0]->w = 50;
    CellViewPtr right = object.CreateCell();
    right->x = 50;
    right->w = 100;
    right->h = 50;
    right->dataCellID = 3;
    right->backColor = 0x00336699;
    right->textColor = 0x000000FF;
    right->textAlign = 2;
    // Non-zero font bytes let a test see that a storage form drops the font.
    right->font[0] = 12;
    right->font[28] = 'T';
    CellViewPtr low = object.CreateCell();
    low->x = 50;
    low->y = 50;
    low->w = 100;
    low->h = 100;
    low->backColor = 0xFFFFFF;
    low->textAlign = 1;
    form.objectTypeID = object.typeID;

    types.links.push_back(NewLinkViewType(types.links));
    types.links.push_back(NewLinkViewType(types.links));
    CLinkNetViewTypeData& link = *types.links[0];
    link.dataFormTypeID = kDataForm;
    link.dataMasterTypeID = kMaster;
    link.linkPropID = kLinksProp;
    link.dataLineTypeID = kLinkLine;
    link.beginCellID = 1;
    link.endCellID = 3;
    link.statusCellID = 5;
    // A null text and an empty one in the same record show whether a storage form keeps the two
    // apart.
    types.links[1]->name.reset();
    types.links[1]->endID = u"";
    form.linkTypeID = link.typeID;
    return types;
}

bool SameForm(const CFormNetViewTypeData& a, const CFormNetViewTypeData& b)
{
    return a.typeID == b.typeID && a.name == b.name && a.clsid == b.clsid && a.dataFormTypeID == b.dataFormTypeID &&
           a.dataMasterTypeID == b.dataMasterTypeID && a.objectTypeID == b.objectTypeID &&
           a.linkTypeID == b.linkTypeID && a.paperLength == b.paperLength && a.paperWidth == b.paperWidth &&
           a.paperOrientation == b.paperOrientation;
}

// The font is compared in neither mode, so tests check it separately.
bool SameObject(const CObjectNetViewTypeData& a, const CObjectNetViewTypeData& b, bool streamed)
{
    const auto sameCell = [&](const CellViewPtr& x, const CellViewPtr& y) {
        const bool placed = x->viewCellID == y->viewCellID && x->dataCellID == y->dataCellID && x->x == y->x &&
                            x->y == y->y && x->w == y->w && x->h == y->h;
        if (streamed)
            return placed;
        return placed && x->backColor == y->backColor && x->textColor == y->textColor &&
               x->textAlign == y->textAlign;
    };
    // Passing both ends of both lists makes a different number of cell views unequal instead of
    // reading past the shorter list. Order counts as well.
    return a.typeID == b.typeID && a.name == b.name && a.dataFormTypeID == b.dataFormTypeID &&
           a.dataMasterTypeID == b.dataMasterTypeID && a.objectPropID == b.objectPropID &&
           a.dataLineTypeID == b.dataLineTypeID && a.idCellID == b.idCellID && a.nameCellID == b.nameCellID &&
           std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), b.cells.end(), sameCell);
}

bool SameLink(const CLinkNetViewTypeData& a, const CLinkNetViewTypeData& b)
{
    // The texts are optional, so null and empty differ here. A test whose storage form turns one
    // into the other has to adjust its expected record first.
    return a.typeID == b.typeID && a.name == b.name && a.dataFormTypeID == b.dataFormTypeID &&
           a.dataMasterTypeID == b.dataMasterTypeID && a.linkPropID == b.linkPropID &&
           a.dataLineTypeID == b.dataLineTypeID && a.beginID == b.beginID && a.endID == b.endID &&
           a.beginCellID == b.beginCellID && a.endCellID == b.endCellID && a.statusCellID == b.statusCellID &&
           a.linkTypeCellID == b.linkTypeCellID && a.flagCellID == b.flagCellID;
}

}  // namespace nodrel::test

// The counted interface arrays the view hands out: one reference per item,
// released and freed once.
#include <gtest/gtest.h>

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "kit/ViewUtilities.h"

namespace tavrin::test {
namespace {

struct ICountedThing : IUnknown {
    KV_INTERFACE_ID(IUnknown, "4C1B7E20-93A1-4F6E-8D2C-7A0B1C2D3E4F");
};

class CCountedThing : public kv::ComImpl<CCountedThing, ICountedThing> {
protected:
    ~CCountedThing() override = default;
};

// AddRef followed by Release leaves the count as it was, and Release returns that count. The test
// compares results with `before`, so the references its own pointers hold cancel out.
ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TEST(CountedUnknowns, EachItemHoldsOneReferenceUntilFreed)
{
    kv::ComPtr<CCountedThing> a, b;
    ASSERT_EQ(kv::CreateObject(a.GetAddressOf()), S_OK);
    ASSERT_EQ(kv::CreateObject(b.GetAddressOf()), S_OK);
    const ULONG before = References(a.Get());
    // `a` is listed twice and so gains two references, which is the `before + 2` below. The null
    // item keeps its slot and counts toward the four, so `b` stays at index 2.
    kit::SCountedUnknowns list = kit::MakeCountedUnknowns({a.Get(), nullptr, b.Get(), a.Get()});
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.items[1], nullptr);
    EXPECT_EQ(list.items[2], static_cast<IUnknown*>(b.Get()));
    EXPECT_EQ(References(a.Get()), before + 2);
    kit::FreeCountedUnknowns(&list);
    EXPECT_EQ(References(a.Get()), before);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.items, nullptr);
    kit::FreeCountedUnknowns(&list);  // an emptied list: nothing
    kit::FreeCountedUnknowns(nullptr);

    // An empty list yields a null array, the same state that freeing leaves behind.
    kit::SCountedUnknowns empty = kit::MakeCountedUnknowns({});
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.items, nullptr);
}

}  // namespace
}  // namespace tavrin::test

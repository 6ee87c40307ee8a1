// The type manager for the tests: made directly from the library's code,
// filled from a type set through its own storage Load, and a fixture that
// checks that every object made in a test was released.
#pragma once

#include <gtest/gtest.h>

#include "TypeFixture.h"

#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

namespace tavrin::types::test {

// A compound file in memory.
kv::ComPtr<IStorage> MemoryStorage();
// A new manager; with `types`, loaded from a storage they were written to.
kv::ComPtr<ITableFormViewTypeManager> NewManager(const TypeSet* types = nullptr);

template <class I, class From>
kv::ComPtr<I> As(From* from)
{
    kv::ComPtr<I> to;
    EXPECT_EQ(from->QueryInterface(I::iid, reinterpret_cast<void**>(&to)), S_OK);
    return to;
}

std::u16string NameOf(BSTR text);

class TypeManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m_live = kv::LiveObjectCount(); }
    void TearDown() override { EXPECT_EQ(kv::LiveObjectCount(), m_live) << "every object is released"; }

private:
    long m_live = 0;
};

}  // namespace tavrin::types::test

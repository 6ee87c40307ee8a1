// The undo driver over the host's own data objects: steps record only what
// changed, undo and redo move between them, a new step forgets the redo.
#include "DataTypes.h"
#include "UndoDriver.h"

#include <gtest/gtest.h>

using namespace kvhost;

namespace {

// Every test starts with a new driver watching two separate integer objects. Neither has a
// recorded state yet: SetUp only adds the roots, and the first Checkpoint is left to the test.
class UndoDriver : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateInstance<CUndoDriver>(IID_IUndoDriver, undo.PutVoid()), S_OK);
        ASSERT_EQ(CreateBasicData(CLSID_IntegerData, a.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(CreateBasicData(CLSID_IntegerData, b.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(undo->AddRoot(a), S_OK);
        ASSERT_EQ(undo->AddRoot(b), S_OK);
    }
    int Value(_IData* d)
    {
        int v = 0;
        d->get_Int(&v);
        return v;
    }
    // Takes the getter as a member pointer, so one helper serves both the undo and the redo count.
    // It starts at -1 so that a getter that sets nothing is not mistaken for a count of 0.
    int Count(HRESULT (IUndoDriver::*get)(int*))
    {
        int n = -1;
        (undo.Get()->*get)(&n);
        return n;
    }

    kv::ComPtr<IUndoDriver> undo;
    kv::ComPtr<_IData> a, b;
};

TEST_F(UndoDriver, StepsMoveBothWaysAndRestoreEachObjectAsItStood)
{
    // Values of a and b after each step.
    struct Step {
        int a, b;
    } steps[] = {{1, 10}, {2, 10}, {2, 20}, {3, 30}};
    for (const auto& s : steps) {
        a->put_Int(s.a);
        b->put_Int(s.b);
        ASSERT_EQ(undo->Checkpoint(u"step"), S_OK);
    }
    // Four checkpoints give three undo steps: the first one only records the state to return to.
    EXPECT_EQ(Count(&IUndoDriver::GetUndoCount), 3);
    // `i` is the state arrived at, not the one left. The first undo goes from steps[3] to
    // steps[2], so `a` is 2 and `b` is 20.
    for (int i = 2; i >= 0; --i) {
        ASSERT_EQ(undo->Undo(), S_OK);
        EXPECT_EQ(Value(a), steps[i].a) << "undo to " << i;
        EXPECT_EQ(Value(b), steps[i].b) << "undo to " << i;
    }
    // With nothing left to undo the driver answers S_FALSE, which is still a success code, so
    // testing with FAILED would not notice it.
    EXPECT_EQ(undo->Undo(), S_FALSE);
    EXPECT_EQ(Count(&IUndoDriver::GetRedoCount), 3);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(undo->Redo(), S_OK);
        EXPECT_EQ(Value(a), steps[i].a) << "redo to " << i;
        EXPECT_EQ(Value(b), steps[i].b) << "redo to " << i;
    }
    EXPECT_EQ(undo->Redo(), S_FALSE);
}

TEST_F(UndoDriver, AStepWithoutChangesIsNotKeptAndANewStepForgetsTheRedo)
{
    a->put_Int(1);
    ASSERT_EQ(undo->Checkpoint(u"first"), S_OK);
    EXPECT_EQ(undo->Checkpoint(u"nothing"), S_FALSE);
    a->put_Int(2);
    ASSERT_EQ(undo->Checkpoint(u"two"), S_OK);
    kv::Bstr name;
    // The name belongs to the step that the next undo would take back. "nothing" was not kept, and
    // "two" is the latest one that was.
    undo->GetUndoName(&name);
    EXPECT_EQ(std::u16string(name.Get()), u"two");
    ASSERT_EQ(undo->Undo(), S_OK);
    // `a` stands at 1 after the undo, with "two" waiting to be redone. Recording 5 from here drops
    // "two", so the next undo leads back to 1 and the redo to 5, never to 2.
    a->put_Int(5);
    ASSERT_EQ(undo->Checkpoint(u"five"), S_OK);
    EXPECT_EQ(Count(&IUndoDriver::GetRedoCount), 0);
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(Value(a), 1);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(Value(a), 5);
}

TEST_F(UndoDriver, BuffersRefuseUseOutsideTheirStep)
{
    int id = 0;
    EXPECT_EQ(undo->QueryInterface(IID_IUndoBuffer, nullptr), E_POINTER);
    kv::ComPtr<IUndoBuffer> buf;
    kv::ComPtr<IUndoStorage> st;
    // Both interfaces come from the driver itself and can be had at any time, but their calls work
    // only while a step is being recorded or replayed. Outside one, HasObject merely answers no,
    // while the calls that would move data fail.
    ASSERT_EQ(undo->QueryInterface(IID_IUndoBuffer, buf.PutVoid()), S_OK);
    ASSERT_EQ(undo->QueryInterface(IID_IUndoStorage, st.PutVoid()), S_OK);
    EXPECT_EQ(buf->Write(&id, sizeof id), E_UNEXPECTED);
    EXPECT_EQ(buf->BeginObject(1), E_UNEXPECTED);
    EXPECT_EQ(st->HasObject(1), S_FALSE);
    kv::ComPtr<IUndoBuffer> record;
    EXPECT_EQ(st->OpenObject(1, &record), E_UNEXPECTED);
    EXPECT_EQ(undo->AddRoot(nullptr), E_INVALIDARG);
    EXPECT_EQ(undo->RemoveRoot(a), S_OK);
    // The first removal has taken `a` off the roots, so the driver no longer knows it.
    EXPECT_EQ(undo->RemoveRoot(a), E_INVALIDARG);
}

}  // namespace

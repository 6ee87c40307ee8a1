// The library as the recalculation reaches it: created by its class ID from
// the registry, queried for its three interfaces, and run once.
#include "GraphTestSupport.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>

namespace mathtest {
namespace {

// Reads the class registration back from the registry, then uses the class as a client does:
// CoCreateInstance with the class ID gives the form interface, and the other two are queried from
// that object. The second test relies on the registration that the first one reads, and takes a
// two-job plan from adding nodes to its length.
TEST(MathActivation, RegisteredWithoutProgId)
{
    const std::u16string key = u"CLSID\\" + kv::GuidToString(CLSID_QMDirectionalGraphMath);
    std::u16string name, server, model;
    ASSERT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, key, u"", name));
    EXPECT_EQ(name, u"Mathematics Library");
    ASSERT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"", server));
    EXPECT_NE(server.find(u"math.so"), std::u16string::npos);
    ASSERT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel", model));
    EXPECT_EQ(model, u"Apartment");
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, key + u"\\ProgID"));
}

TEST(MathActivation, CreatedByClassIdAndRun)
{
    kv::ComPtr<IDirectionalGraphForm> form;
    ASSERT_EQ(CoCreateInstance(CLSID_QMDirectionalGraphMath, nullptr, CLSCTX_ALL, IID_IDirectionalGraphForm,
                               form.PutVoid()),
              S_OK)
        << kv::LastActivationError();
    kv::ComPtr<IDirectionalGraphCheck> check = form.As<IDirectionalGraphCheck>();
    kv::ComPtr<IDirectionalGraphWeight> weight = form.As<IDirectionalGraphWeight>();
    ASSERT_TRUE(check && weight);
    EXPECT_TRUE(kv::SameObject(form, weight));

    DGNode a = Job(1), b = Job(2);
    ASSERT_EQ(form->AddNode(&a), S_OK);
    ASSERT_EQ(form->AddNode(&b), S_OK);
    DGLink l = Link(1, 2);
    ASSERT_EQ(form->AddLink(&l), S_OK);
    ASSERT_EQ(check->CheckCorrectness(), S_OK);
    ScriptedCaller caller;
    caller.durations = {{1, 10}, {2, 5}};
    // Run hands back the first result that is not S_OK, so S_FALSE is the regular end of a
    // schedule.
    ASSERT_EQ(caller.Run(weight), S_FALSE);
    int len = 0;
    ASSERT_EQ(weight->GetLen(&len), S_OK);
    // Job 1 runs from 0 to 10, the link holds job 2 until 10, and its 5 units end at 15.
    EXPECT_EQ(len, 15);
}

}  // namespace
}  // namespace mathtest

// Activation, class factories, dispatch and error information, exercised on
// a test component registered by the registration tool in a registry file
// of the test's own.
#include "TestThing.h"

#include <kvcom/batch.h>
#include <kvcom/dispatch.h>
#include <kvcom/errorinfo.h>
#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <mutex>

// Exercises the runtime from outside: a real component is registered by a kvregsvr child process,
// then activated, called and unregistered here. RuntimeTest gives each test a folder and registry
// file of its own, and Register must run before a test expects the component's class to be found.
// The parameterised tests change that file in several ways and check that remembered answers give
// way. The later tests need no registry file: they register a class object in the process, count
// live objects across threads, and convert GUIDs to and from text.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Returns the tool's exit code, or -1 when it could not be started or did not exit normally. No
// file actions are passed, so the tool's messages appear in the test's own output.
int RunRegsvr(const std::string& registry, std::vector<std::string> args)
{
    std::vector<std::string> env = {"KORVELT_REGISTRY=" + registry};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KORVELT_REGISTRY=", 17) != 0)
            env.push_back(*e);
    // The program name goes in before any pointer is taken, since inserting can move the strings
    // that argv will point to.
    args.insert(args.begin(), KV_REGSVR);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, KV_REGSVR, nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';  // parameterised tests are named "Test/N": one folder, not two
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        m_dir = fs::temp_directory_path() / ("kvcom-" + std::to_string(getpid()) + "-" + name);
        fs::create_directories(m_dir);
        m_registry = (m_dir / "registry.txt").string();
        // Points this process at the file; RunRegsvr hands the same path to the child through the
        // environment.
        kv::RegistrySetFile(m_registry);
    }
    void TearDown() override
    {
        // Component libraries are offered for unloading once the test body's own references are
        // gone, and before the folder is deleted.
        CoFreeUnusedLibraries();
        fs::remove_all(m_dir);
    }
    void Register(std::vector<std::string> extra = {})
    {
        // The library path goes last, after the switches: {"/user"} runs the tool as "kvregsvr
        // /user" followed by the component.
        extra.push_back(KV_TEST_COMPONENT);
        ASSERT_EQ(RunRegsvr(m_registry, extra), 0);
        // The child wrote the file, so this process has to read it again before it looks anything
        // up.
        ASSERT_EQ(kv::RegistryReload(), S_OK);
    }

    fs::path m_dir;
    std::string m_registry;
};

TEST_F(RuntimeTest, CreatesByProgIdAndThroughCurVer)
{
    Register();
    CLSID byVersion, byIndependent;
    ASSERT_EQ(CLSIDFromProgID(u"KvTest.Thing.1", &byVersion), S_OK);
    ASSERT_EQ(CLSIDFromProgID(u"KvTest.Thing", &byIndependent), S_OK);
    EXPECT_EQ(byVersion, CLSID_TestThing);
    EXPECT_EQ(byIndependent, CLSID_TestThing);
    EXPECT_EQ(CLSIDFromProgID(u"KvTest.Nothing", &byVersion), CO_E_CLASSSTRING);

    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestThing, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"KvTest.Thing.1");
    // The string was allocated for the caller, who has to free it with CoTaskMemFree.
    CoTaskMemFree(progId);

    kv::ComPtr<ITestThing> thing;
    ASSERT_EQ(kv::CreateByProgId(u"KvTest.Thing", ITestThing::iid, thing.PutVoid()), S_OK);
    LONG sum = 0;
    EXPECT_EQ(thing->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);

    // COM requires a query for IUnknown to give the same pointer whichever interface it starts
    // from, because callers compare those pointers to tell whether two references mean one object.
    kv::ComPtr<IUnknown> unk1, unk2;
    thing->QueryInterface(IUnknown::iid, unk1.PutVoid());
    kv::ComPtr<IDispatch> disp;
    ASSERT_EQ(thing.As(&disp), S_OK);
    disp->QueryInterface(IUnknown::iid, unk2.PutVoid());
    EXPECT_EQ(unk1.Get(), unk2.Get()) << "IUnknown identity";
}

TEST_F(RuntimeTest, ClassFactoryRefusesAggregationAndNullOut)
{
    Register();
    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TestThing, CLSCTX_INPROC_SERVER, nullptr, IClassFactory::iid, factory.PutVoid()),
              S_OK);
    // An ordinary instance stands in for the outer object: any non-null outer has to be refused,
    // whatever it is.
    kv::ComPtr<IUnknown> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::iid, outer.PutVoid()), S_OK);
    kv::ComPtr<IUnknown> aggregated;
    EXPECT_EQ(factory->CreateInstance(outer, IUnknown::iid, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IUnknown::iid, nullptr), E_POINTER);
    // The class is found but its object lacks the requested interface, which must give
    // E_NOINTERFACE rather than a class error.
    kv::ComPtr<IUnknown> none;
    EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::iid, none.PutVoid()), E_NOINTERFACE);
}

TEST_F(RuntimeTest, CanUnloadOnlyWhenNoObjectLives)
{
    Register();
    // Opening a library that is already loaded yields the same image, so this handle reaches the
    // DllCanUnloadNow whose count the activated object belongs to. The handle also keeps the
    // function pointer valid until dlclose, even after the object is gone.
    void* lib = dlopen(KV_TEST_COMPONENT, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    {
        // The inner scope releases the object before the second check; while it lives the answer
        // must be S_FALSE.
        kv::ComPtr<ITestThing> thing;
        ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, ITestThing::iid, thing.PutVoid()),
                  S_OK);
        EXPECT_EQ(canUnload(), S_FALSE);
    }
    EXPECT_EQ(canUnload(), S_OK);
    dlclose(lib);
}

TEST_F(RuntimeTest, OnlyTheFiveEntryPointsAreExported)
{
    void* lib = dlopen(KV_TEST_COMPONENT, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    for (const char* name : {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer",
                             "DllInstall"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // This is the mangled form of kv::g_moduleState, an internal variable that must stay hidden.
    // dlsym on a handle also searches the libraries it depends on, so none of those may export it
    // either.
    EXPECT_EQ(dlsym(lib, "_ZN2kv13g_moduleStateE"), nullptr);
    dlclose(lib);
}

TEST_F(RuntimeTest, UnregistrationRemovesExactlyWhatRegistrationWrote)
{
    // As on any installed system, CLSID and TypeLib already hold other entries.
    kv::RegWriteString(HKEY_CLASSES_ROOT, u"Unrelated\\Key", u"", u"stays");
    kv::RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-1111-2222-3333-444444444444}", u"", u"other");
    kv::RegWriteString(HKEY_CLASSES_ROOT, u"TypeLib\\{00000000-1111-2222-3333-444444444444}", u"", u"other");
    // Taken after the unrelated entries are written and before registration, so the final
    // comparison catches both leftovers and entries removed by mistake.
    const std::string before = ReadFile(m_registry);
    Register();
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"KvTest.Thing"));
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"TypeLib\\{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A03}\\1.0"));
    ASSERT_EQ(RunRegsvr(m_registry, {"/u", KV_TEST_COMPONENT}), 0);
    EXPECT_EQ(ReadFile(m_registry), before);
}

TEST_F(RuntimeTest, PerUserRegistrationLandsInTheUsersClasses)
{
    // The class must appear under the user's key and not under the machine's, yet activation by
    // ProgID still has to find it.
    Register({"/user"});
    std::u16string path;
    EXPECT_TRUE(kv::RegReadString(HKEY_CURRENT_USER,
                                  u"Software\\Classes\\CLSID\\{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02}\\InprocServer32",
                                  u"", path));
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KvTest.Thing"));
    kv::ComPtr<ITestThing> thing;
    EXPECT_EQ(kv::CreateByProgId(u"KvTest.Thing", ITestThing::iid, thing.PutVoid()), S_OK);
}

TEST_F(RuntimeTest, MissingClassOrLibraryIsAnErrorNotACrash)
{
    kv::ComPtr<IUnknown> p;
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // The following cases put ever different paths in the same value: a file that does not exist,
    // a file that is not a library, and a relative path. Each has to replace the answer remembered
    // from the case before it.
    const std::u16string key = u"CLSID\\{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02}\\InprocServer32";
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, key, u"", kv::FromUtf8((m_dir / "gone.so").string())));
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.PutVoid()),
              CO_E_DLLNOTFOUND);
    {
        // The block closes the stream, so the text is in the file before activation tries to load
        // it.
        std::ofstream junk(m_dir / "junk.so");
        junk << "not a library";
    }
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, key, u"", kv::FromUtf8((m_dir / "junk.so").string())));
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.PutVoid()),
              CO_E_ERRORINDLL);
    // A relative path is expected to be reported as not found.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, key, u"", u"relative/lib.so"));
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.PutVoid()),
              CO_E_DLLNOTFOUND);
    // The last failure must also leave a readable explanation, not just a code.
    EXPECT_FALSE(kv::LastActivationError().empty());
}

// Who changes the registry under a process that has already activated from
// it: the process itself (alone, or in a batch that activates before its
// change), another process saving through the registry calls, or an editor
// rewriting the file in place. `edit` makes the change with Reg* calls;
// false when it failed. Changes from outside the process are seen once the
// file is looked at again: at a reload (the start of a command) or after
// the activation's check interval (ChangeByAnotherProcessIsSeenAfterTheCheckInterval).
struct RegistryWriter {
    const char* name;
    // This is a plain function pointer, so the lambdas in the table cannot capture; whatever they
    // need arrives through the registry path and edit.
    bool (*run)(const std::string& registry, const std::function<bool()>& edit);
    // True when the change is made by another process; the test then reloads before asking again.
    bool outside = false;
};
// GoogleTest finds this by argument lookup and prints the writer's name instead of the bytes of
// the struct.
void PrintTo(const RegistryWriter& w, std::ostream* os) { *os << w.name; }

// Runs body in a forked copy of this process, so its captured references and the registry state
// work there, while changes to memory stay in the child. The result is true only if body returned
// true and the child exited normally.
bool InChildProcess(const std::function<bool()>& body)
{
    pid_t child = fork();
    if (child < 0)
        return false;
    // _exit skips exit handlers and static destructors, so the child neither runs the remaining
    // tests nor cleans up or reports on the parent's behalf.
    if (child == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const RegistryWriter kRegistryWriters[] = {
    {"ThisProcess", [](const std::string&, const std::function<bool()>& edit) { return edit(); }},
    {"ThisProcessInABatch",
     [](const std::string&, const std::function<bool()>& edit) {
         // The class and the ProgID are looked up inside the batch before the edit, so the batch
         // has old answers that the edit must displace. Their results are ignored because in some
         // steps the class is rightly missing at this point.
         kv::RegistryBatch batch;
         kv::ComPtr<IUnknown> p;
         CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.PutVoid());
         CLSID clsid;
         CLSIDFromProgID(u"KvTest.Thing", &clsid);
         // A failed edit returns before the commit, so the writer reports false.
         return edit() && batch.Commit() == S_OK;
     }},
    {"AnotherProcess", [](const std::string&, const std::function<bool()>& edit) { return InChildProcess(edit); },
     true},
    {"EditorInPlace",
     [](const std::string& registry, const std::function<bool()>& edit) {
         // Reg* calls are used on a copy, and the resulting text is then written over the
         // original. Switching the registry file affects only the forked child; the parent keeps
         // using the original path.
         return InChildProcess([&] {
             const std::string copy = registry + ".copy";
             fs::copy_file(registry, copy, fs::copy_options::overwrite_existing);
             kv::RegistrySetFile(copy);
             if (!edit())
                 return false;
             const std::string text = ReadFile(copy);
             std::ofstream out(registry, std::ios::binary | std::ios::trunc);  // the same file, new text
             out << text;
             // Flushing here turns a failed write into a false result, and makes the text visible
             // to the parent before the child reports success.
             return bool(out.flush());
         });
     },
     true},
};

class RegistryChanges : public RuntimeTest, public ::testing::WithParamInterface<RegistryWriter> {};

TEST_P(RegistryChanges, AreSeenByTheNextActivation)
{
    Register();
    const std::u16string server = u"CLSID\\{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02}\\InprocServer32";
    // The path is taken from what registration wrote, so later steps can put back exactly that
    // value.
    std::u16string library;
    ASSERT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, server, u"", library));
    auto create = [] {
        kv::ComPtr<IUnknown> p;
        return CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.PutVoid());
    };
    auto resolve = [] {
        CLSID clsid;
        return CLSIDFromProgID(u"KvTest.Thing", &clsid);
    };
    // One change together with the results expected afterwards from create and from resolve.
    struct Step {
        const char* change;
        std::function<bool()> edit;
        HRESULT created;
        HRESULT resolved;
    };
    // The steps build on each other and must stay in order: each starts from the state the
    // previous one left. Moving the library breaks creation only, since the ProgID still leads to
    // the class; removing the keys breaks both lookups.
    const Step steps[] = {
        {"the library moved away",
         [&] { return kv::RegWriteString(HKEY_CLASSES_ROOT, server, u"", library + u".gone"); }, CO_E_DLLNOTFOUND,
         S_OK},
        {"the library back", [&] { return kv::RegWriteString(HKEY_CLASSES_ROOT, server, u"", library); }, S_OK, S_OK},
        {"the class and its ProgIDs removed",
         [] {
             // Both ProgIDs go as well as the class, so that resolving the name fails too.
             return RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02}") ==
                        ERROR_SUCCESS &&
                    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KvTest.Thing") == ERROR_SUCCESS &&
                    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KvTest.Thing.1") == ERROR_SUCCESS;
         },
         REGDB_E_CLASSNOTREG, CO_E_CLASSSTRING},
        {"the class written anew",
         [&] {
             // The new ProgID has just a CLSID subkey, without the versioned name that was
             // removed; that alone must be enough to resolve it.
             return kv::RegWriteString(HKEY_CLASSES_ROOT, server, u"", library) &&
                    kv::RegWriteString(HKEY_CLASSES_ROOT, u"KvTest.Thing\\CLSID", u"",
                                       u"{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02}");
         },
         S_OK, S_OK},
    };
    // Every answer is asked twice before the next change, so the change has
    // to undo what was remembered.
    ASSERT_EQ(create(), S_OK);
    // These first calls succeed and give the runtime answers to remember before the first step
    // changes anything.
    ASSERT_EQ(resolve(), S_OK);
    for (const Step& step : steps) {
        ASSERT_TRUE(GetParam().run(m_registry, step.edit)) << step.change;
        if (GetParam().outside) {
            // Stands for the start of a command. Changes made by this process itself get no reload
            // and must be seen without one.
            ASSERT_EQ(kv::RegistryReload(), S_OK);
        }
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(create(), step.created) << step.change;
            EXPECT_EQ(resolve(), step.resolved) << step.change;
        }
    }
}

// The writer's name becomes the end of the test name, as in
// AreSeenByTheNextActivation/EditorInPlace, so names in the table must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Runtime, RegistryChanges, ::testing::ValuesIn(kRegistryWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeTest, ChangeByAnotherProcessIsSeenAfterTheCheckInterval)
{
    Register();
    auto create = [] {
        kv::ComPtr<IUnknown> p;
        return CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, p.PutVoid());
    };
    // A successful creation comes first, so there is a remembered answer for the deletion to
    // contradict.
    ASSERT_EQ(create(), S_OK);
    ASSERT_TRUE(InChildProcess([] {
        return RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7A02}") == ERROR_SUCCESS;
    }));
    // No reload is made here, so only the periodic check can notice the change. The pause has to
    // stay longer than that check interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);
    // The second call shows that the failure stays in force and the old answer does not come back.
    EXPECT_EQ(create(), REGDB_E_CLASSNOTREG);
}

// Invokes `name` on disp with arguments given first to last.
HRESULT Call(IDispatch* disp, const char16_t* name, WORD flags, std::vector<kv::Variant> args, VARIANT* result,
             EXCEPINFO* excep = nullptr)
{
    DISPID id = DISPID_UNKNOWN;
    // GetIDsOfNames takes pointers to non-const text, so the name is copied into a buffer of its
    // own.
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    HRESULT hr = disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr))
        return hr;
    // DISPPARAMS holds arguments last to first: Add(40, "2") is passed as {"2", 40}. The originals
    // in args stay alive until Invoke returns.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // A property put must name its new value with DISPID_PROPERTYPUT. The variable sits outside
    // the if because params keeps its address until Invoke.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    UINT argErr = 0;
    return disp->Invoke(id, IID_NULL, 0, flags, &params, result, excep, &argErr);
}

TEST_F(RuntimeTest, DispatchByNameConvertsArgumentsAndReportsErrors)
{
    Register();
    kv::ComPtr<IDispatch> disp;
    ASSERT_EQ(kv::CreateByProgId(u"KvTest.Thing", IDispatch::iid, disp.PutVoid()), S_OK);

    kv::Variant result;
    // The lower-case name must still find the method, and the string "2" must be converted to a
    // number: 40 + 2 gives 42.
    ASSERT_EQ(Call(disp, u"add", DISPATCH_METHOD, {kv::Variant(LONG(40)), kv::Variant(u"2")}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    // Clearing releases the previous value before the same variant receives another.
    result.Clear();
    // The put and the get spell the name differently and must reach the same property.
    ASSERT_EQ(Call(disp, u"NAME", DISPATCH_PROPERTYPUT, {kv::Variant(u"Работа")}, nullptr), S_OK);
    ASSERT_EQ(Call(disp, u"Name", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(result.bstrVal), u"Работа");

    result.Clear();
    // Describe accepts a call without arguments and answers "missing", whereas Add refuses a wrong
    // count below.
    ASSERT_EQ(Call(disp, u"Describe", DISPATCH_METHOD, {}, &result), S_OK);
    EXPECT_EQ(std::u16string(result.bstrVal), u"missing");

    // One call that must fail before it gives a result: too few arguments, too many, one that
    // cannot be converted, or an unknown name.
    struct Bad {
        const char16_t* name;
        std::vector<kv::Variant> args;
        HRESULT expected;
    };
    const Bad bad[] = {
        {u"Add", {kv::Variant(LONG(1))}, DISP_E_BADPARAMCOUNT},
        {u"Add", {kv::Variant(LONG(1)), kv::Variant(LONG(2)), kv::Variant(LONG(3))}, DISP_E_BADPARAMCOUNT},
        {u"Add", {kv::Variant(u"x"), kv::Variant(LONG(2))}, DISP_E_TYPEMISMATCH},
        {u"Nothing", {}, DISP_E_UNKNOWNNAME},
    };
    for (const Bad& b : bad) {
        kv::Variant r;
        EXPECT_EQ(Call(disp, b.name, DISPATCH_METHOD, b.args, &r), b.expected) << kv::ToUtf8(b.name);
    }
    kv::Variant r;
    // The id belongs to no member, and the parameters are null, so the id has to be refused
    // without reading them.
    EXPECT_EQ(disp->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, nullptr, &r, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

TEST_F(RuntimeTest, ErrorInfoReachesDirectAndScriptCallers)
{
    Register();
    kv::ComPtr<ITestThing> thing;
    ASSERT_EQ(kv::CreateByProgId(u"KvTest.Thing", ITestThing::iid, thing.PutVoid()), S_OK);
    kv::Bstr text(u"Нет такой работы");
    // A direct caller gets the plain failure code; the text travels separately, in the error
    // object that GetErrorInfo hands over.
    EXPECT_EQ(thing->Fail(text), E_FAIL);
    kv::ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    kv::Bstr description;
    info->GetDescription(&description);
    EXPECT_EQ(description.Str(), u"Нет такой работы");
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE) << "taking the error info clears it";

    kv::ComPtr<IDispatch> disp;
    ASSERT_EQ(thing.As(&disp), S_OK);
    EXCEPINFO excep{};
    kv::Variant r;
    // Through Invoke the same failure arrives as DISP_E_EXCEPTION, with the method's own code in
    // scode and its text in the structure.
    EXPECT_EQ(Call(disp, u"Fail", DISPATCH_METHOD, {kv::Variant(u"Ошибка")}, &r, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.scode, E_FAIL);
    ASSERT_NE(excep.bstrDescription, nullptr);
    EXPECT_EQ(std::u16string(excep.bstrDescription), u"Ошибка");
    // The strings in EXCEPINFO belong to the caller. SysFreeString accepts null, so fields left
    // unset need no test.
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrHelpFile);
}

// A class object registered by the test that counts how often activation
// asks for it and how many references others hold.
struct CountingFactory : IClassFactory {
    // Counts successful interface queries, which is how the test sees activation fetching the
    // class object.
    int asked = 0;
    int made = 0;
    // Starts at one for the test's own hold. Release never deletes, because the factory lives on
    // the test's stack.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override
    {
        // The comma expression clears the out pointer before the error is returned, as COM
        // requires on failure.
        if (riid != IUnknown::iid && riid != IClassFactory::iid)
            return *ppv = nullptr, E_NOINTERFACE;
        ++asked;
        AddRef();
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++refs; }
    ULONG Release() noexcept override { return --refs; }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) noexcept override
    {
        ++made;
        // An error info object serves as the product since the runtime can make one without a
        // component; any other interface is refused.
        return riid == ICreateErrorInfo::iid ? CreateErrorInfo(reinterpret_cast<ICreateErrorInfo**>(ppv))
                                             : E_NOINTERFACE;
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// A load nests batches (a line and its sub-lines, which may come from another
// library): the class object is asked for once and let go when the outermost
// batch ends; without a batch every creation asks again.
TEST(ClassObjectBatch, AsksForEachClassOnceUntilTheOutermostBatchEnds)
{
    constexpr CLSID kCounted = kv::MakeGuid("6B0D6F2E-3C61-4C55-9A3B-2D3F1B9E7AF0");
    CountingFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kCounted, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // Registration may take references of its own, so later checks compare with this count and not
    // with a fixed number.
    const ULONG registered = factory.refs;
    auto create = [&] {
        kv::ComPtr<ICreateErrorInfo> made;
        EXPECT_EQ(kv::CreateInBatch(kCounted, ICreateErrorInfo::iid, made.PutVoid()), S_OK);
    };
    EXPECT_EQ(kv::ClassObjectBatch::Depth(), 0);
    {
        kv::ClassObjectBatch outer;
        create();
        {
            kv::ClassObjectBatch inner;
            EXPECT_EQ(kv::ClassObjectBatch::Depth(), 2);
            // The inner batch must reuse the class object the outer one holds, and its end must
            // not release it, as the next creation shows.
            create();
        }
        create();
        // Three creations, one before, one inside and one after the inner batch, share a single
        // query and a single extra reference.
        EXPECT_EQ(factory.asked, 1);
        EXPECT_EQ(factory.made, 3);
        EXPECT_EQ(factory.refs, registered + 1) << "held by the batch";
    }
    EXPECT_EQ(kv::ClassObjectBatch::Depth(), 0);
    EXPECT_EQ(factory.refs, registered) << "let go with the outermost batch";
    create();
    create();
    // One query from the batch plus one for each of the two creations outside it makes three.
    EXPECT_EQ(factory.asked, 3);
    EXPECT_EQ(factory.refs, registered);
    // Revoked while the factory still exists, since it is a local variable and the registration
    // must not outlive it.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

// Each thread counts its own objects: an object made on one thread and
// dropped on another, or kept after its thread ended, still counts once.
TEST(LiveObjects, AreCountedOnceWhateverThreadMakesOrDropsThem)
{
    auto make = [] {
        kv::ComPtr<ICreateErrorInfo> made;
        EXPECT_EQ(CreateErrorInfo(&made), S_OK);
        return made;
    };
    // Other objects may already be alive, so every check is relative to this count.
    const long before = kv::LiveObjectCount();

    kv::ComPtr<ICreateErrorInfo> fromEndedThread;
    // Joining before the count makes sure the creating thread has really ended while its object
    // lives on.
    std::thread([&] { fromEndedThread = make(); }).join();
    EXPECT_EQ(kv::LiveObjectCount(), before + 1) << "kept after the thread that made it ended";

    kv::ComPtr<ICreateErrorInfo> mine = make();
    EXPECT_EQ(kv::LiveObjectCount(), before + 2);
    // This thread releases one object from the main thread and one from a finished thread, so a
    // count kept per thread is right only when summed over all of them.
    std::thread([&] {
        mine = nullptr;
        fromEndedThread = nullptr;
    }).join();
    EXPECT_EQ(kv::LiveObjectCount(), before) << "dropped on a thread that made none";

    // A running thread's objects count while it runs.
    std::mutex m;
    // step is guarded by m: the thread sets 1 once its object exists, and the main thread sets 2
    // once it has counted. Waiting on the value means a notification sent early is not lost.
    std::condition_variable cv;
    int step = 0;
    std::thread running([&] {
        // The object is held until the thread function returns, which cannot happen before step
        // becomes 2.
        kv::ComPtr<ICreateErrorInfo> held = make();
        std::unique_lock<std::mutex> lock(m);
        step = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return step == 2; });
    });
    {
        // While the main thread holds the lock the other cannot leave its wait, so the object is
        // certain to be alive during the count.
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return step == 1; });
        EXPECT_EQ(kv::LiveObjectCount(), before + 1);
        step = 2;
        cv.notify_all();
    }
    running.join();
    // Checked after the join, when the thread has released its object.
    EXPECT_EQ(kv::LiveObjectCount(), before);
}

TEST(Guid, TextFormRoundTrips)
{
    // Braces are accepted here, while the counting test passes the same form without them. Being
    // constexpr, the text is converted at compile time.
    constexpr GUID job = kv::MakeGuid("{42780CF6-21D0-406A-A0D8-58E324CE15C1}");
    EXPECT_EQ(kv::GuidToString(job), u"{42780CF6-21D0-406A-A0D8-58E324CE15C1}");
    GUID parsed;
    // Lower-case digits must parse to the same GUID.
    ASSERT_EQ(CLSIDFromString(u"{42780cf6-21d0-406a-a0d8-58e324ce15c1}", &parsed), S_OK);
    EXPECT_EQ(parsed, job);
    // Without braces, one digit short, with a digit that is not hexadecimal, and empty:
    // CLSIDFromString has to refuse each of them.
    for (const char16_t* bad : {u"42780CF6-21D0-406A-A0D8-58E324CE15C1", u"{42780CF6-21D0-406A-A0D8-58E324CE15C}",
                                u"{42780CF6-21D0-406A-A0D8-58E324CE15CX}", u""})
        EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING) << kv::ToUtf8(bad);
    GUID a, b;
    CoCreateGuid(&a);
    CoCreateGuid(&b);
    EXPECT_NE(a, b);
}

}  // namespace

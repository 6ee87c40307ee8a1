/*
 * Checks the conversion of lag texts and resource types, then builds a small project through the
 * automation object and follows it into the saved file. The second test talks to the objects only
 * by name through IDispatch, as a script would, with Call and Get packing the arguments. The file
 * is validated against the MSPDI schema and then converted by Planner's stylesheet, whose output
 * is searched for the expected pieces. It needs xmllint, xsltproc and that stylesheet installed,
 * and MSPDI_SCHEMA defined by the build.
 */
#include "MspdiDocument.h"
#include "ProjectApplication.h"

#include <gtest/gtest.h>

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace msproject::test {

namespace {

// Calls a member by name; the arguments in their natural order.
HRESULT Call(IDispatch* object, const char16_t* name, WORD kind, std::vector<VARIANT> args, VARIANT* result = nullptr)
{
    // The arguments are used up by the call, whether it succeeds or not; the caller must not clear
    // them or use them again.
    DISPID id = 0;
    LPOLESTR names = const_cast<LPOLESTR>(name);
    if (HRESULT hr = object->GetIDsOfNames(IID_NULL, &names, 1, 1024, &id); FAILED(hr)) {
        for (VARIANT& arg : args)
            VariantClear(&arg);
        return hr;
    }
    // DISPPARAMS holds arguments last to first. These are flat copies that share the strings with
    // args, so only one of the two sets may be cleared.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // Automation requires the new value of a property put to be passed as a named argument with
    // this ID.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), kind == DISPATCH_PROPERTYPUT ? &putId : nullptr, UINT(reversed.size()),
                      kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    VARIANT ignored{};
    const HRESULT hr = object->Invoke(id, IID_NULL, 1024, kind, &params, result ? result : &ignored, nullptr, nullptr);
    // Releases an object or string the test did not ask for, such as the task returned by Add.
    VariantClear(&ignored);
    for (VARIANT& arg : reversed)
        VariantClear(&arg);
    return hr;
}

VARIANT Str(const char16_t* text)
{
    VARIANT v{};
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}
VARIANT I4(int value)
{
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
VARIANT R8(double value)
{
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

// Returns null both when the call fails and when it yields something other than an object, so
// tests check the pointer alone. Attach takes over the reference held in the VARIANT, which is why
// the result is not cleared.
kv::ComPtr<IDispatch> Get(IDispatch* object, const char16_t* name, std::vector<VARIANT> args = {})
{
    VARIANT result{};
    if (FAILED(Call(object, name, args.empty() ? DISPATCH_PROPERTYGET : DISPATCH_METHOD, args, &result)) ||
        result.vt != VT_DISPATCH)
        return nullptr;
    kv::ComPtr<IDispatch> out;
    out.Attach(result.pdispVal);
    return out;
}

// Gives back standard output only. The exit status is lost, so a command that needs it has to
// print it; if the pipe cannot be opened the text is empty.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace

TEST(Mspdi, LagTextsAndResourceTypes)
{
    // A day of lag is 8 hours, counted in tenths of a minute: 8 * 60 * 10 = 4800. The decimal sign
    // is a comma, and a unit without a number gives no value.
    EXPECT_EQ(LagTenthMinutes(u"2д"), 2 * 8 * 60 * 10);
    EXPECT_EQ(LagTenthMinutes(u"-1д"), -4800);
    EXPECT_EQ(LagTenthMinutes(u"0,5д"), 2400);
    EXPECT_EQ(LagTenthMinutes(u"д"), std::nullopt);
    EXPECT_EQ(FileResourceType(ResourceType::Work), 1);
    EXPECT_EQ(FileResourceType(ResourceType::Material), 0);
    EXPECT_EQ(FileResourceType(ResourceType::Cost), 2);
}

TEST(Mspdi, SavedProjectReadsBackThroughPlannersStylesheet)
{
    kv::ComPtr<IDispatch> app;
    ASSERT_EQ(CoCreateInstance(CLSID_ProjectApplication, nullptr, CLSCTX_ALL, IDispatch::iid, app.PutVoid()), S_OK)
        << kv::LastActivationError();
    VARIANT ok{};
    ASSERT_EQ(Call(app.Get(), u"FileNew", DISPATCH_METHOD, {}, &ok), S_OK);
    EXPECT_TRUE(ok.vt == VT_BOOL && ok.boolVal);
    DISPID unknown = 0;
    LPOLESTR bad = const_cast<LPOLESTR>(u"NoSuchMember");
    EXPECT_EQ(app->GetIDsOfNames(IID_NULL, &bad, 1, 1024, &unknown), DISP_E_UNKNOWNNAME);

    kv::ComPtr<IDispatch> project = Get(app.Get(), u"ActiveProject");
    ASSERT_TRUE(project);
    kv::ComPtr<IDispatch> tasks = Get(project.Get(), u"Tasks");
    kv::ComPtr<IDispatch> resources = Get(project.Get(), u"Resources");
    ASSERT_TRUE(tasks && resources);
    // The name carries characters that XML must escape; the search in Planner's output below shows
    // whether they survived.
    kv::ComPtr<IDispatch> group = Get(tasks.Get(), u"Add", {Str(u"Каркас <&> \"здания\"")});
    kv::ComPtr<IDispatch> first = Get(tasks.Get(), u"Add", {Str(u"Фундамент")});
    kv::ComPtr<IDispatch> second = Get(tasks.Get(), u"Add", {Str(u"Стены")});
    ASSERT_TRUE(group && first && second);
    // All three tasks were added at level 1, so this moves the second one alone, to level 2 under
    // the first. Another indent would ask for level 3.
    EXPECT_EQ(Call(first.Get(), u"OutlineIndent", DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(Call(first.Get(), u"OutlineIndent", DISPATCH_METHOD, {}), E_FAIL) << "two levels below its parent";
    EXPECT_EQ(Call(first.Get(), u"Duration", DISPATCH_PROPERTYPUT, {R8(960)}), S_OK);
    EXPECT_EQ(Call(second.Get(), u"Duration", DISPATCH_PROPERTYPUT, {R8(480)}), S_OK);
    kv::ComPtr<IDispatch> deps = Get(second.Get(), u"TaskDependencies");
    ASSERT_TRUE(deps);
    // Task 2 must finish before task 3 starts, with a day between them.
    EXPECT_EQ(Call(deps.Get(), u"Add", DISPATCH_METHOD, {I4(2), I4(1), Str(u"1д")}), S_OK);

    kv::ComPtr<IDispatch> crane = Get(resources.Get(), u"Add", {Str(u"Кран")});
    ASSERT_TRUE(crane);
    EXPECT_EQ(Call(crane.Get(), u"MaxUnits", DISPATCH_PROPERTYPUT, {R8(0.25)}), S_OK);
    kv::ComPtr<IDispatch> assignments = Get(crane.Get(), u"Assignments");
    kv::ComPtr<IDispatch> assignment = Get(assignments.Get(), u"Add", {I4(3), I4(1)});
    ASSERT_TRUE(assignment);
    EXPECT_EQ(Call(assignment.Get(), u"Work", DISPATCH_PROPERTYPUT, {R8(480)}), S_OK);

    // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
    char folderName[] = "/tmp/kv-msp-XXXXXX";
    ASSERT_TRUE(mkdtemp(folderName));
    // The space and the Cyrillic letters are there to test the path as well; the shell commands
    // quote it for that reason.
    const std::string path = std::string(folderName) + "/проект 1.xml";
    VARIANT saved{};
    ASSERT_EQ(Call(app.Get(), u"FileSaveAs", DISPATCH_METHOD, {Str(kv::FromUtf8(path).c_str())}, &saved), S_OK);
    EXPECT_TRUE(saved.vt == VT_BOOL && saved.boolVal);
    EXPECT_EQ(Call(app.Get(), u"Quit", DISPATCH_METHOD, {I4(0)}), S_OK);

    // A status of 0 means the file fits the schema. The second run happens only on failure, to
    // show the messages.
    EXPECT_EQ(Shell("xmllint --noout --schema '" MSPDI_SCHEMA "' '" + path + "' >/dev/null 2>&1; echo $?"), "0\n")
        << Shell("xmllint --noout --schema '" MSPDI_SCHEMA "' '" + path + "' 2>&1");
    const std::string planner = Shell("xsltproc /usr/share/planner/stylesheets/msp2planner.xsl '" + path + "' 2>&1");
    // Planner writes the Cyrillic letters as character references.
    EXPECT_NE(planner.find("&#x441; &lt;&amp;&gt; &quot;&#x437;"), std::string::npos) << planner;
    EXPECT_NE(planner.find("<task id=\"2\" name=\"&#x424;"), std::string::npos) << "the sub-task: " << planner;
    // Planner counts lag in seconds: one 8-hour day is 480 minutes, or 28800.
    EXPECT_NE(planner.find("<predecessor id=\"1\" predecessor-id=\"2\" type=\"FS\" lag=\"28800\"/>"),
              std::string::npos)
        << planner;
    EXPECT_NE(planner.find("<allocation task-id=\"3\" resource-id=\"1\""), std::string::npos) << planner;
    std::filesystem::remove_all(folderName);
}

}  // namespace msproject::test

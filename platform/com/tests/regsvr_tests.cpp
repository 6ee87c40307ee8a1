// kvregsvr, run as the build runs it, on a bare fixture library.
#include "registry_fixture.h"

#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// Runs kvregsvr as a child process and judges it by its exit code, its stderr text and the
// registry file it leaves behind. Run goes through Start, Wait and Reopen in that order, so the
// child has ended before its output and its registry are read. The parallel test calls Start and
// Wait itself, which lets several children overlap on one registry file. The failure tests compare
// that file's bytes before and after the run.
extern char** environ;

using kvtest::ReadFile;
using ::testing::HasSubstr;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string err;
};

class Regsvr : public kvtest::RegistryTest {
protected:
    // Starts kvregsvr with KORVELT_REGISTRY naming the test's file, plus `env`.
    pid_t Start(const std::vector<std::string>& args, std::vector<std::string> env, const std::string& errFile)
    {
        // Inherited variables with these two prefixes are dropped, so a setting in the developer's
        // shell cannot compete with the test's own. The lengths 17 and 11 are those of
        // "KORVELT_REGISTRY=" and "KV_FIXTURE_".
        env.push_back("KORVELT_REGISTRY=" + m_file);
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "KORVELT_REGISTRY=", 17) != 0 && std::strncmp(*e, "KV_FIXTURE_", 11) != 0)
                env.push_back(*e);
        std::vector<std::string> all = {KV_REGSVR};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers refer into the strings of all and env, so neither vector may change from
        // here until posix_spawn returns.
        std::vector<char*> argv, envp;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // Each child gets its own stderr file, so messages of parallel runs do not mix.
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, KV_REGSVR, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself; a failed start becomes -1, which Wait
        // accepts.
        return rc == 0 ? pid : -1;
    }

    static int Wait(pid_t pid)
    {
        int status = 0;
        // The sign is tested first because waitpid(-1) would wait for any child. A child ended by
        // a signal also yields -1, which no real exit code can equal.
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    Outcome Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        const std::string errFile = (m_dir / "stderr.txt").string();
        Outcome o;
        o.exitCode = Wait(Start(args, env, errFile));
        o.err = ReadFile(errFile);
        Reopen();
        return o;
    }

    static std::u16string Read(HKEY root, std::u16string_view path)
    {
        std::u16string out;
        // The marker keeps a missing value apart from one that is present but empty.
        return kv::RegReadString(root, path, u"", out) ? out : u"<none>";
    }

    const std::u16string m_fixturePath =
        kv::FromUtf8(std::filesystem::canonical(KV_REGSVR_FIXTURE).string());
};

TEST_F(Regsvr, RegistersAndUnregistersALibrary)
{
    // With a neighbour in place CLSID exists beforehand, so the byte comparison at the end also
    // shows that unregistering spares that key and its other entries.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{OTHER}", u"", u"already there"));
    const std::string before = ReadFile(m_file);

    Outcome o = Run({KV_REGSVR_FIXTURE});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"CLSID\\Fixture.Default\\InprocServer32"), m_fixturePath);
    EXPECT_TRUE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID\\Fixture.Default"));

    o = Run({"/u", KV_REGSVR_FIXTURE});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(ReadFile(m_file), before);
}

TEST_F(Regsvr, ARelativeLibraryPathIsRegisteredAbsolute)
{
    // The child inherits the current directory, so the relative path means the same file there.
    const auto relative = std::filesystem::relative(KV_REGSVR_FIXTURE);
    ASSERT_TRUE(relative.is_relative());
    Outcome o = Run({relative.string()});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"CLSID\\Fixture.Default\\InprocServer32"), m_fixturePath);
}

TEST_F(Regsvr, TheUserSwitchRegistersForTheUserThroughDllInstall)
{
    // Between them the two runs cover both switch prefixes and both letter cases.
    Outcome o = Run({"-USER", KV_REGSVR_FIXTURE});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(Read(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\Fixture.Default\\InprocServer32"), m_fixturePath);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes"));

    o = Run({"/u", "/user", KV_REGSVR_FIXTURE});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"CLSID\\Fixture.Default"));
}

TEST_F(Regsvr, TheRegistryOptionWinsOverTheEnvironment)
{
    const std::string chosen = (m_dir / "chosen.txt").string();
    Outcome o = Run({"--registry", chosen, KV_REGSVR_FIXTURE});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    // Nothing in this test writes m_file, so its absence shows that the child ignored the
    // environment's choice.
    EXPECT_FALSE(std::filesystem::exists(m_file));
    kv::RegistrySetFile(chosen);
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"CLSID\\Fixture.Default"));
}

TEST_F(Regsvr, ParallelRegistrationsKeepEveryLibrary)
{
    constexpr int kRuns = 8;
    std::vector<pid_t> pids;
    // All children are started before the first Wait, so they can overlap. Each writes its own
    // key, Fixture.N0 to Fixture.N7; an update lost between them would leave fewer than eight.
    for (int i = 0; i < kRuns; ++i)
        pids.push_back(Start({KV_REGSVR_FIXTURE}, {"KV_FIXTURE_NAME=N" + std::to_string(i)},
                             (m_dir / ("err" + std::to_string(i))).string()));
    for (int i = 0; i < kRuns; ++i)
        EXPECT_EQ(Wait(pids[i]), 0) << ReadFile(m_dir / ("err" + std::to_string(i)));
    Reopen();
    EXPECT_EQ(kv::RegSubKeys(HKEY_CLASSES_ROOT, u"CLSID").size(), size_t(kRuns));
}

struct Failure {
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* message;
};

class RegsvrFailure : public Regsvr, public ::testing::WithParamInterface<Failure> {};

TEST_P(RegsvrFailure, ExitsWithOneAndSaysWhy)
{
    // An entry written beforehand gives the comparison below real content to protect.
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Existing", u"", u"x"));
    const std::string before = ReadFile(m_file);
    Outcome o = Run(GetParam().args, GetParam().env);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_THAT(o.err, HasSubstr(GetParam().message));
    EXPECT_EQ(ReadFile(m_file), before);
}

// 0x80004005 is E_FAIL, which the fixture returns from every entry point while KV_FIXTURE_FAIL is
// set.
INSTANTIATE_TEST_SUITE_P(
    Regsvr, RegsvrFailure,
    ::testing::Values(Failure{{}, {}, "no library given"},
                      Failure{{"-x", KV_REGSVR_FIXTURE}, {}, "unexpected argument '-x'"},
                      Failure{{KV_REGSVR_FIXTURE, KV_REGSVR_FIXTURE}, {}, "unexpected argument"},
                      Failure{{"--registry"}, {}, "--registry needs a file name"},
                      Failure{{"/nonexistent/lib.so"}, {}, "cannot load /nonexistent/lib.so"},
                      Failure{{KV_KVCOM_LIBRARY}, {}, "has no entry point DllRegisterServer"},
                      Failure{{KV_REGSVR_FIXTURE}, {"KV_FIXTURE_FAIL=1"}, "DllRegisterServer of"},
                      Failure{{"/u", KV_REGSVR_FIXTURE}, {"KV_FIXTURE_FAIL=1"}, "failed with 0x80004005"}));

TEST_F(Regsvr, AMalformedRegistryIsNamedAndLeftAlone)
{
    // The second "v" stands on the fourth line, counting the blank one, hence ":4:" in the
    // expected message.
    const std::string broken = "[HKEY_LOCAL_MACHINE\\a]\n\"v\"=\"x\"\n\n\"v\"=\"y\"\n";
    kvtest::WriteFile(m_file, broken);
    Outcome o = Run({KV_REGSVR_FIXTURE});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_THAT(o.err, HasSubstr(m_file + ":4:"));
    EXPECT_EQ(ReadFile(m_file), broken);
}

}  // namespace

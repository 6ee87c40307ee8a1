// A registry file of the test's own in a fresh folder, and file helpers.
#pragma once

#include <kvcom/registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace kvtest {

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';  // parameterised tests are named "Suite/Test/N"
        m_dir = std::filesystem::temp_directory_path() / ("kvreg-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_file = (m_dir / "registry.txt").string();
        kv::RegistrySetFile(m_file);
    }
    void TearDown() override
    {
        kv::RegistrySetFile("");
        std::filesystem::remove_all(m_dir);
    }

    // Forgets what was loaded, so the next call parses the file again.
    void Reopen() { kv::RegistrySetFile(m_file); }

    std::filesystem::path m_dir;
    std::string m_file;
};

}  // namespace kvtest

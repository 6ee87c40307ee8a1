// Files for the exchange tests: a scratch folder of their own and whole-file reads.
#pragma once

#include <kvcom/text.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace osgard::test {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A new folder below /tmp, removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char name[] = "/tmp/kv-exchange-XXXXXX";
        if (mkdtemp(name))
            m_path = name;
    }
    ~ScratchFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The user's language for number texts while it lives ("ru": a decimal comma).
class LanguageGuard {
public:
    explicit LanguageGuard(const char* language) { kv::SetUserLanguage(language); }
    ~LanguageGuard() { kv::SetUserLanguage(""); }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;
};

}  // namespace osgard::test

// The words of a command line: positional words and "--name value" options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvelt {

struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // a flag has an empty value
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> Get(const std::string& name) const;
};

// valued: options that take a value; flags: options that do not. Anything
// else that starts with "--" is refused (CliError, kExitUsage); "--" ends the
// options, so a value may start with a dash.
ParsedArgs ParseArgs(const std::vector<std::string>& words, const std::set<std::string>& valued,
                     const std::set<std::string>& flags);

// Refuses (kExitUsage) other than `count` positional words, or fewer when
// `orMore`, saying what the command takes: "неверное число аргументов:
// ожидается PLAN.kvt FILE ...".
void ExpectPositional(const ParsedArgs& a, size_t count, const char* what, bool orMore = false);

std::string UsageText();

}  // namespace korvelt

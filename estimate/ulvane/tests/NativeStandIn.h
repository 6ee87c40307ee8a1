// A stand-in for Vessora's database component, for the tests of the bridge
// and of the dialogs that use it. Its content comes from a small text
// fixture; it records every call, can be told to fail any step, opens a
// top-level window of class "TfShowVs" while its window runs and can call
// back into the bridge from there. It is registered in the test process only
// (CoRegisterClassObject), under the native classes' CLSIDs.
//
// Fixture lines (tokens separated by blanks; texts hold no blanks):
//   rate t0=<code> t1=<name> t2=<unit> t19=<alt> n0=<direct> n1=<wages> ...
//   res <kind> t0=... n17=<price> n18=<norm> n21=<labour norm> n22=<grade> n50=<flag> first=<0|1>
//   material t0=... n17=... n18=...      (the current material of the price base)
//   machine t0=... n17=... n18=...
// A "res" line belongs to the rate above it. "t<id>=null" is a null text,
// "n<id>=nan" a value that is no number.
#pragma once

#include <kvcom/unknown.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ulvane::test {

class StandIn {
public:
    // The one stand-in of the test process.
    static StandIn& The();

    // Registers the two native classes in this process; Remove takes them out.
    void Install();
    void Remove();
    // Forgets the calls, the failing steps and the callback, and takes new content.
    void Reset(const std::string& fixture);

    // Steps that fail: "create", "link", "open", "base0", "base1", "enumrates",
    // "reset", "enumres0".."enumres2".
    std::set<std::string> failing;
    // Every call, in order: "attach", "open", "close", "show <mode>",
    // "base <which>", "find <code>", "rates", "current <kind>".
    std::vector<std::string> calls;
    // Runs while the native window shows (slot 8).
    std::function<void()> whileShowing;

    struct Record;
    std::vector<Record*> Rates() const;
    Record* Current(int kind) const;
    bool Fails(const std::string& step) const { return failing.count(step) != 0; }

private:
    StandIn();
    ~StandIn();
    struct Content;
    Content* m_content;
    std::vector<unsigned> m_cookies;
};

}  // namespace ulvane::test

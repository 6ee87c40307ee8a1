#include "Args.h"

#include "Errors.h"

namespace korvelt {

std::optional<std::string> ParsedArgs::Get(const std::string& name) const
{
    auto it = options.find(name);
    if (it == options.end())
        return std::nullopt;
    return it->second;
}

ParsedArgs ParseArgs(const std::vector<std::string>& words, const std::set<std::string>& valued,
                     const std::set<std::string>& flags)
{
    ParsedArgs out;
    bool optionsEnd = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (optionsEnd || w.size() < 3 || w.compare(0, 2, "--") != 0) {
            if (w == "--" && !optionsEnd) {
                optionsEnd = true;
                continue;
            }
            out.positional.push_back(w);
            continue;
        }
        std::string name = w.substr(2);
        std::optional<std::string> inlineValue;
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        if (valued.count(name)) {
            if (inlineValue) {
                out.options[name] = *inlineValue;
            } else {
                if (i + 1 >= words.size())
                    throw CliError(kExitUsage, "option --" + name + " needs a value");
                out.options[name] = words[++i];
            }
        } else if (flags.count(name) && !inlineValue) {
            out.options[name] = "";
        } else {
            throw CliError(kExitUsage, "unknown option --" + name);
        }
    }
    return out;
}

std::string UsageText()
{
    return "Usage: korvelt COMMAND PLAN.kvt [ARGUMENTS]\n"
           "\n"
           "  new PLAN.kvt [--start DATE]          a new plan: one plan form, the project calendar\n"
           "                                       (Mon-Fri, 08:00-17:00) and the project start\n"
           "  demo PLAN.kvt [--start DATE]         the sample plan of a small building project, recalculated\n"
           "  generate PLAN.kvt --jobs N [--seed S] a large reproducible plan of N jobs\n"
           "  show PLAN.kvt [--csv]                the schedule: dates, floats, critical path, cost\n"
           "  add-job PLAN.kvt NAME [--duration TEXT] [--group JOB] [--number N]\n"
           "  link PLAN.kvt FROM TO [--type FS|SS|FF|SF] [--lag DAYS]\n"
           "  set PLAN.kvt JOB CELL VALUE          JOB by number or name, CELL as the catalogue names it\n"
           "  undo PLAN.kvt / redo PLAN.kvt        step through the edits made with add-job, link and set\n"
           "  export PLAN.kvt OUT.xml              the plan as an MS Project file (MS Project XML)\n"
           "  export PLAN.kvt OUT.rvx [--act] [--sections 0|1|2] [--all-groups]\n"
           "                                       the plan's estimate as a Ravix exchange document (an act:\n"
           "                                       performed volumes; sections: one, per top-level group, per group)\n"
           "  export PLAN.kvt OUT.csv [--separator C|tab|space]\n"
           "                                       every column of the job table view as CSV (code page 1251)\n"
           "  import PLAN.kvt FILE [--kind estimate|acts|resources] [--delete-existing] [--no-factors]\n"
           "         [--decode-factors] [--no-links] [--replace-performance] [--skip N...]\n"
           "                                       a Ravix exchange file (.rvx, .arp) or a Vessora document (.vso)\n"
           "                                       into the plan; --skip leaves out numbers of the document structure\n"
           "  work-orders PLAN.kvt --number N --from DATE --to DATE --folder DIR [--performer NAME ...]\n"
           "         [--without-performer] [--new-folder]\n"
           "                                       one work-order workbook (.xlsx) per performer for the period\n"
           "  load-work-orders PLAN.kvt FILE ... [--replace]\n"
           "                                       the performed volumes of returned work orders into the plan\n"
           "                                       (added to the performed volumes, or replacing them)\n"
           "  report PLAN.kvt --template NAME [--from DATE --to DATE] [--dump] [--xlsx OUT.xlsx | --pdf OUT.pdf]\n"
           "                                       a report of the user's template: its table as text,\n"
           "                                       an Excel workbook or printed pages\n"
           "  view PLAN.kvt [--kind table|calendar|network] [--form NAME] [--size WxH] [--zoom P]\n"
           "       [--year Y] [--layout 0..3] [--save] --png OUT | --jpg OUT | --pdf OUT\n"
           "                                       a view of a form as a picture or printed pages: the\n"
           "                                       table view, the calendar of year Y (2000..2050) in a\n"
           "                                       layout (0, 1: quarters by rows or columns, 2, 3: decades)\n"
           "                                       or the network diagram (--zoom 50 to 200);\n"
           "                                       --save keeps the table view's state in the plan;\n"
           "                                       without --size the network --png is the whole diagram,\n"
           "                                       refused before drawing when wider than 32767 points\n"
           "                                       (print it with --pdf, or choose a part with --size);\n"
           "                                       --jpg holds at most 20,000,000 points (else use --png)\n"
           "\n"
           "DATE is 2027-03-01 or 01.03.2027. The undo history is kept beside the plan in PLAN.kvt.undo.\n"
           "Exit codes: 0 done, 1 usage error, 2 bad input (unknown job or cell, refused value),\n"
           "3 file error (not a plan, damaged, cannot write).\n"
           "Components are found through KORVELT_REGISTRY (default: registry.txt beside bin/).\n";
}

}  // namespace korvelt

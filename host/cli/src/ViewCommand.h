// `korvelt view PLAN.kvt [--kind table|calendar|network] [--form NAME] [--size WxH] [--zoom P]
//  [--year Y] [--layout 0..3] [--save] --png OUT | --jpg OUT | --pdf OUT`:
// shows the table, calendar or network view of a form of the plan through the host's view
// frame in a window of that size (the calendar and the network view without --size: as
// large as their content), with the view's state the plan keeps, and writes the window as
// a PNG picture, runs the view's picture export with the save dialog answered by OUT, or
// prints the view with the print dialog answered by OUT. --save keeps the view's state
// (its zoom among it) in the plan. The network view is written only as a PNG picture.
#pragma once

#include <cstdio>
#include <string>

namespace korvelt {

enum class ViewKind { Table, Calendar, Network };

struct ViewRequest {
    ViewKind kind = ViewKind::Table;
    std::string plan;
    std::string form;  // empty: the plan's first form
    int width = 1000, height = 700;
    int zoom = 0;      // percent; 0: as the view's kept state has it
    bool sized = false;  // --size given; the calendar and network windows are otherwise as large as their content
    // The calendar's year (2000..2050) and layout (0..3); -1: as the view opens
    // (the year: the one the view keeps in the plan, else the plan's start year).
    int year = -1, layout = -1;
    std::string png, jpg, pdf;
    bool save = false;
};

int RunView(const ViewRequest& request, std::FILE* out);

}  // namespace korvelt

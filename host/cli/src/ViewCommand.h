// `korvelt view PLAN.kvt [--kind table|calendar] [--form NAME] [--size WxH] [--zoom P]
//  [--year Y] [--layout 0..3] [--save] --png OUT | --jpg OUT | --pdf OUT`:
// shows the table (or calendar) view of a form of the plan through the host's view frame
// in a window of that size (the calendar without --size: of its whole year), with the
// view's state the plan keeps, and writes the window as a PNG picture, runs the view's
// picture export with the save dialog answered by OUT, or prints the view with the print
// dialog answered by OUT. --save keeps the view's state (its zoom among it) in the plan.
#pragma once

#include <cstdio>
#include <string>

namespace korvelt {

struct ViewRequest {
    std::string plan;
    std::string form;  // empty: the plan's first form
    bool calendar = false;  // the calendar view instead of the table view
    int width = 1000, height = 700;
    int zoom = 0;      // percent; 0: as the view's kept state has it
    bool sized = false;  // --size given
    // The calendar's year (2000..2050) and layout (0..3); -1: as the view opens.
    int year = -1, layout = -1;
    std::string png, jpg, pdf;
    bool save = false;
};

int RunView(const ViewRequest& request, std::FILE* out);

}  // namespace korvelt

// `korvelt view PLAN.kvt [--kind table|calendar] [--form NAME] [--size WxH] [--zoom P]
//  [--year Y] [--layout 0..3] --png OUT | --jpg OUT`:
// shows the table (or calendar) view of a form of the plan through the host's view frame
// in a window of that size (the calendar without --size: of its whole year) and writes
// the window as a PNG picture, or runs the view's picture export with the save dialog
// answered by OUT.
#pragma once

#include <cstdio>
#include <string>

namespace korvelt {

struct ViewRequest {
    std::string plan;
    std::string form;  // empty: the plan's first form
    bool calendar = false;  // the calendar view instead of the table view
    int width = 1000, height = 700;
    int zoom = 100;    // percent
    bool sized = false;  // --size given
    // The calendar's year (2000..2050) and layout (0..3); -1: as the view opens.
    int year = -1, layout = -1;
    std::string png, jpg;
};

int RunView(const ViewRequest& request, std::FILE* out);

}  // namespace korvelt

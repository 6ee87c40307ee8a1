// `korvelt view PLAN.kvt [--form NAME] [--size WxH] [--zoom P] [--save] --png OUT | --jpg OUT | --pdf OUT`:
// shows the table view of a form of the plan through the host's view frame
// in a window of that size, with the view's state the plan keeps, and writes
// the window as a PNG picture, runs the view's picture export with the save
// dialog answered by OUT, or prints the view with the print dialog answered
// by OUT. --save keeps the view's state (its zoom among it) in the plan.
#pragma once

#include <cstdio>
#include <string>

namespace korvelt {

struct ViewRequest {
    std::string plan;
    std::string form;  // empty: the plan's first form
    int width = 1000, height = 700;
    int zoom = 0;      // percent; 0: as the view's kept state has it
    std::string png, jpg, pdf;
    bool save = false;
};

int RunView(const ViewRequest& request, std::FILE* out);

}  // namespace korvelt

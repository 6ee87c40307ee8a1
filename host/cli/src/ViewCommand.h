// `korvelt view PLAN.kvt [--kind table|network] [--form NAME] [--size WxH] [--zoom P] --png OUT | --jpg OUT`:
// shows the table view (or the network view) of a form of the plan through
// the host's view frame in a window of that size and writes the window as a
// PNG picture, or runs the table view's picture export with the save dialog
// answered by OUT. The network view's window is as large as its diagram
// unless --size says otherwise. The plan file is not written.
#pragma once

#include <cstdio>
#include <string>

namespace korvelt {

enum class ViewKind { Table, Network };

struct ViewRequest {
    ViewKind kind = ViewKind::Table;
    std::string plan;
    std::string form;  // empty: the plan's first form
    int width = 1000, height = 700;
    bool sized = false;  // --size given; the network view's window is otherwise as large as its diagram
    int zoom = 100;    // percent
    std::string png, jpg;
};

int RunView(const ViewRequest& request, std::FILE* out);

}  // namespace korvelt

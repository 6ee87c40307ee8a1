// The link through which a view's command factory and commands reach their
// view without keeping it alive: the view holds the link and clears it when
// it goes, so a factory or command that outlives its view (the GUI framework
// may keep commands longer) finds no view and does nothing.
#pragma once

#include <memory>

namespace tavrin::kit {

template <class T>
struct ViewLink {
    T* view = nullptr;
};

template <class T>
using ViewLinkPtr = std::shared_ptr<ViewLink<T>>;

}  // namespace tavrin::kit

#pragma once

#include <functional>
#include <utility>

namespace tembrel {

class Application;

// Runs an event handler so that no exception crosses the toolkit's dispatch: one that escapes
// is shown in the error box (stop icon, application title as caption, a full stop added when
// the text's last byte is above '.'), the rest of the handler is skipped and the loop goes on.
void runGuarded(Application& application, const std::function<void()>& handler);

// Wraps a handler for connecting to a signal:
// guarded(m_application, [this] { onConvertClicked(); }).
template <class Handler>
auto guarded(Application& application, Handler handler) {
    return [&application, handler = std::move(handler)](auto&&...) {
        runGuarded(application, handler);
    };
}

}  // namespace tembrel

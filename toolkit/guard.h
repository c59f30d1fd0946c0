#pragma once

#include <functional>
#include <utility>

namespace tembrel {

// Runs an event handler so that no exception crosses the toolkit's dispatch: one that escapes
// is shown in the error box (stop icon, application title as caption, a full stop added when
// the text's last byte is above '.'), the rest of the handler is skipped and the loop goes on.
void runGuarded(const std::function<void()>& handler);

// Wraps a handler for connecting to a signal: guarded([this] { SpeedButton5Click(this); }).
template <class Handler>
auto guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&...) { runGuarded(handler); };
}

}  // namespace tembrel

#include "toolkit/guard.h"

#include <exception>

#include "toolkit/message_box.h"

namespace tembrel {

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorBox(error.what());
    } catch (...) {
        // Anything else must not unwind through Qt's dispatch either.
        showErrorBox("Unknown error");
    }
}

}  // namespace tembrel

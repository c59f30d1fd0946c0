#include "toolkit/guard.h"

#include <exception>

#include "toolkit/message_box.h"

namespace tembrel {

void runGuarded(Application& application, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorBox(application, error.what());
    } catch (...) {
        // Anything else must not unwind through Qt's dispatch either.
        showErrorBox(application, "Unknown error");
    }
}

}  // namespace tembrel

/*
 * Builds the windows as locals and blocks in the event loop, so they outlive it and are then
 * destroyed in reverse order: the About window, the main window, the actions, the taskbar entry.
 */
#include "wiring/program.h"

#include "toolkit/application.h"
#include "toolkit/frame_placement.h"
#include "ui/about_window.h"
#include "ui/application_window.h"
#include "ui/main_window.h"
#include "wiring/conversion_actions.h"

namespace tembrel {

int runProgram(Application& application) {
    ApplicationWindow taskbarEntry(application.title());
    ConversionActions actions(application);
    MainWindow window(application, actions);
    AboutWindow about(application, &window);
    // The About window's constructor takes the main window, so the link back can only be set once
    // both exist.
    window.setAboutWindow(about);
    taskbarEntry.own(window);
    taskbarEntry.own(about);

    taskbarEntry.show();
    window.show();
    centreOnScreen(window);
    return application.run();
}

}  // namespace tembrel

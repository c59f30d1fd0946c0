#pragma once

namespace tembrel {

class Application;

// The program put together: the core's actions, the main window (made first, so it is the
// main one) and the About window hidden, then the loop. Returns the loop's exit code.
int runProgram(Application& application);

}  // namespace tembrel

#pragma once

namespace tembrel {

// The encoder threads of one run: the command line's count when given, else the environment's
// TEMBREL_CODEC_THREADS when it is a positive number (at most the cores the codec may run on),
// else those cores.
int chooseThreads(int fromCommandLine, const char* fromEnvironment, int cores);

}  // namespace tembrel

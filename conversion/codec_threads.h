#pragma once

namespace tembrel {

// The encoder threads for a codec run that starts while entriesLeft entries of the run (this
// one included) remain and several codec runs may be in flight on `cores` cores: an even share
// among the runs that can still be in flight together. Entries only ever get fewer, so the runs
// started earlier hold smaller shares, and the runs in flight never hold more threads than
// there are cores: one each while many entries remain, more as the last ones are reached.
int codecThreadShare(int cores, int entriesLeft);

}  // namespace tembrel

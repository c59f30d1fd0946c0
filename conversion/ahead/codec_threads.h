#pragma once

namespace tembrel {

// The encoder threads for a codec run that starts for an entry with entriesFromHere entries of
// its run from it on (itself included) while `threads` threads are free: an even share among
// those entries, since each of them will want some, rounded up, and at least one. While more
// entries are left than threads are free each gets one. Rounded up, what does not divide evenly
// goes to the entries the run reaches first, which it waits for first; the last one started
// takes what is left. Given out only from the free threads, the shares never add up to more.
int codecThreadShare(int threads, int entriesFromHere);

}  // namespace tembrel

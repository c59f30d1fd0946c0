#pragma once

namespace tembrel {

// The encoder threads for a codec run that starts for an entry with entriesFromHere entries of
// its run from it on (itself included) while `threads` threads are free: an even share among
// those entries, since each of them will want some, and at least one. While more entries are
// left than threads are free each gets one, and the last ones of a run share what the earlier
// ones leave. Given out only from the free threads, the shares never add up to more.
int codecThreadShare(int threads, int entriesFromHere);

}  // namespace tembrel

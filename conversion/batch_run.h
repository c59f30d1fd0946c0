#pragma once

#include "conversion/path_style.h"
#include "conversion/ports.h"

namespace tembrel {

// The "Convert" action: one whole batch run over the list as the controls hold it.
// Returns when the run has ended; the list error propagates as an exception.
//
// What it does to the user's files:
// - A codec run succeeded when it exited with 0 and its output exists. A failed one shows
//   "Error: Could not convert " + entry + "!" and the run goes on; its source is kept.
// - A source is deleted (when asked) only after the conversion that reads it succeeded (in the
//   two-step mode after the encode step), and never when it is its own output, by text or by
//   the same-file test.
// - The two-step mode's temporary is bak.wav, or the first free of bak1.wav, bak2.wav, ...
//   when that name is taken (or is the entry's own output name); it is removed after the
//   entry in every outcome.
// - An output that is a file this run already wrote, or the source of another entry of the
//   list as it stands after the entry's pauses, is not written: the entry is reported with
//   "Error: Output file " + path + " would overwrite another file of this batch!". Writing
//   onto the entry's own source is allowed. A run started inside a pause keeps its own record.
// - An entry whose mode changed during its pauses to one it was not prepared for (no settings
//   resolved in this run, or the two-step mode in the single-run steps) is reported as not
//   converted.
void runBatch(BatchControls& controls, BatchPlatform& platform, const PathStyle& style);

}  // namespace tembrel

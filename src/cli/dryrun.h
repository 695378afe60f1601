// --dry-run: what a run would write, shown without writing anything.
#pragma once

namespace scalvo {

class BatchJob;

// Reports through the job's host one line per row the run would visit (its file and the
// file it would write), marking a row whose output is the same file as an earlier row's,
// then a summary line. Returns the exit status: 0, or 1 when two rows would write the
// same file.
int PrintDryRun(BatchJob& job);

}  // namespace scalvo

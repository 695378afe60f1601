// A window's batch run with the files processed off the event-loop thread.
#pragma once

namespace scalvo {

class BatchJob;

// Starts the job's run with its files on threads of their own (one per processor unless
// the runner says otherwise) and returns when the run has ended, completion message
// included. Meanwhile the event loop keeps turning: every host call of the run (log
// lines, progress, captions, pictures, messages) is made from this thread, in row order,
// as each file is done, and Stop, scrolling and the other controls stay live. The worker
// threads never touch the window.
void RunInBackground(BatchJob& job);

}  // namespace scalvo

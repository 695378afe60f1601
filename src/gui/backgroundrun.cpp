#include "gui/backgroundrun.h"

#include <QEventLoop>
#include <QTimer>

#include "job/batchjob.h"

namespace scalvo {

void RunInBackground(BatchJob& job) {
  if (job.runner.jobs < 1) job.runner.jobs = 1;
  if (!job.BeginRun()) return;
  QEventLoop loop;
  QTimer poll;
  // Often enough that a finished file shows at once; the waiting itself costs nothing.
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    // A message box of the run (a stop, the completion) turns the loop as well: no
    // second poll may start inside it.
    poll.stop();
    if (job.PollRun())
      loop.quit();
    else
      poll.start();
  });
  poll.start();
  loop.exec();
}

}  // namespace scalvo

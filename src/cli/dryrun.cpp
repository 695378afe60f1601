#include "cli/dryrun.h"

#include "job/batchjob.h"
#include "job/outputplan.h"

namespace scalvo {

int PrintDryRun(BatchJob& job, std::ostream& out) {
  int writes = 0, collisions = 0;
  for (const PlannedOutput& entry : PlanOutputs(job)) {
    out << "row " << entry.row + 1 << ": " << entry.source << " -> ";
    if (entry.target.empty()) {
      out << "nothing (its output name cannot be saved)\n";
      continue;
    }
    ++writes;
    out << entry.target;
    if (entry.collidesWith >= 0) {
      ++collisions;
      const FileRow& other = job.files.Row(entry.collidesWith);
      out << "  COLLISION: row " << entry.collidesWith + 1 << " ("
          << other.Col_FilePath + other.Col_Filename << ") writes the same file";
    }
    out << "\n";
  }
  out << "Dry run: " << writes << (writes == 1 ? " file" : " files") << " would be written";
  if (collisions > 0)
    out << ", " << collisions << (collisions == 1 ? " replaces" : " replace")
        << " the output of an earlier row";
  out << "; nothing was written" << std::endl;
  return collisions > 0 ? 1 : 0;
}

}  // namespace scalvo

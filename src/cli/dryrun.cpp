/*
 * Prints each planned output from PlanOutputs through the host and returns the --dry-run exit
 * status. A row without a target is reported but not counted. A row whose collidesWith holds a row
 * index counts as a collision and names that row's file. Row numbers are printed one-based.
 */
#include "cli/dryrun.h"

#include <string>

#include "job/batchjob.h"
#include "job/outputplan.h"

namespace scalvo {

int PrintDryRun(BatchJob& job) {
  int writes = 0, collisions = 0;
  for (const PlannedOutput& entry : PlanOutputs(job)) {
    std::string line = "row " + std::to_string(entry.row + 1) + ": " + entry.source + " -> ";
    if (entry.target.empty()) {
      job.host.ShowMessage(line + "nothing (its output name cannot be saved)");
      continue;
    }
    ++writes;
    line += entry.target;
    if (entry.collidesWith >= 0) {
      ++collisions;
      const FileRow& other = job.files.Row(entry.collidesWith);
      line += "  COLLISION: row " + std::to_string(entry.collidesWith + 1) + " (" +
              other.Col_FilePath + other.Col_Filename + ") writes the same file";
    }
    job.host.ShowMessage(line);
  }
  // With 3 writes and 1 collision this gives "Dry run: 3 files would be written, 1 replaces the
  // output of an earlier row; nothing was written".
  std::string summary = "Dry run: " + std::to_string(writes) + (writes == 1 ? " file" : " files") +
                        " would be written";
  if (collisions > 0)
    summary += ", " + std::to_string(collisions) + (collisions == 1 ? " replaces" : " replace") +
               " the output of an earlier row";
  job.host.ShowMessage(summary + "; nothing was written");
  return collisions > 0 ? 1 : 0;
}

}  // namespace scalvo

// OutputPlan: where a run would write each row's file, worked out without loading or
// writing anything, so that a dry run can show it and spot rows that would overwrite
// each other.
#pragma once

#include <string>
#include <vector>

namespace scalvo {

class BatchJob;

// The path a save of name into folder writes (an empty folder is the current one). The
// run saves through this too, so the plan and the run cannot disagree.
std::string JoinOutputPath(const std::string& folder, const std::string& name);

struct PlannedOutput {
  int row = 0;            // index in the whole list
  std::string source;     // the row's file
  std::string target;     // the file the run would write; empty when its save would fail
  int collidesWith = -1;  // an earlier row (of the whole list) with the same target, or -1
};

// One entry per row the job's row filter accepts, in list order. Collisions are looked
// for among all rows of the list, so that a shard also learns of a clash with a row of
// another shard.
std::vector<PlannedOutput> PlanOutputs(BatchJob& job);

}  // namespace scalvo

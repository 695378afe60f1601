/*
 * Works out each row's target with the same name and folder helpers the run uses. It records the
 * first row that claims each normalised absolute path, so any later row with that path points back
 * to it.
 */
#include "job/outputplan.h"

#include <filesystem>
#include <map>

#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "job/batchjob.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace fs = std::filesystem;

std::string JoinOutputPath(const std::string& folder, const std::string& name) {
  // "" gives "./a.png", "out" gives "out/a.png", and "out/" is kept as written.
  const std::string dir = folder.empty() ? "./" : (folder.back() == '/' ? folder : folder + "/");
  return dir + name;
}

std::vector<PlannedOutput> PlanOutputs(BatchJob& job) {
  std::vector<PlannedOutput> plan;
  // Targets compared as absolute, normalised paths: "out/./a.png" and "out/a.png" clash.
  std::map<std::string, int> firstWriter;
  for (int i = 0; i < job.files.Count(); ++i) {
    const FileRow& row = job.files.Row(i);
    PlannedOutput entry;
    entry.row = i;
    entry.source = row.Col_FilePath + row.Col_Filename;
    TStageContext ctx{job.settings, job.runner.workpic, job.runner.borderpic, i, row, job.host};
    const std::string name = BuildOutputName(ctx, entry.source);
    // The run refuses these names when it saves (see SaveWorkImage).
    if (!name.empty() && name.find('/') == std::string::npos &&
        SaveFileTypeFor(name) != ioUnknown) {
      entry.target = JoinOutputPath(ResolveOutputFolder(ctx), name);
      std::error_code ec;
      const std::string key = fs::absolute(entry.target, ec).lexically_normal().string();
      // emplace keeps the first writer, so a third row with the same key also names the first row.
      const auto [at, fresh] = firstWriter.emplace(key, i);
      if (!fresh) entry.collidesWith = at->second;
    }
    // The filter is applied only after the target is recorded, so a clash with a row the filter
    // rejects is still found.
    if (!job.rowFilter || job.rowFilter(i)) plan.push_back(std::move(entry));
  }
  return plan;
}

}  // namespace scalvo

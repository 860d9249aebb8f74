#include "engine/batch.h"

#include <utility>

#include "engine/output_naming.h"
#include "engine/output_write.h"

namespace zorva {

CompressItem process_batch_item(std::uint64_t index, std::uint64_t total, const std::string& path,
                                const std::optional<std::string>& outDir, const Options& options,
                                std::optional<DecodedAhead> ahead) {
  CompressItem item{index, total, path, std::nullopt, std::nullopt};
  Result<CompressRow> row = process_file(path, outDir, options, std::move(ahead));
  if (row) {
    item.result = std::move(*row);
  } else {
    item.error = row.error();
  }
  return item;
}

void AbandonedOutputSweep::before_output(const std::string& path,
                                         const std::optional<std::string>& outDir) {
  // The folder is the same whatever name the output takes.
  const std::filesystem::path folder =
      OutputNames::by_default(path, outDir, OutFormat::Jpeg).folder();
  if (!folder.empty() && swept_.insert(folder).second) remove_abandoned_outputs(folder);
}

std::vector<CompressItem> run_batch_job(const BatchArgs& batch, const ProgressEmitter& emit,
                                        SpareCores& spare) {
  const std::uint64_t total = batch.files.size();
  std::vector<CompressItem> items;
  items.reserve(batch.files.size());
  // At most one file is read ahead, so a batch holds at most one decoded image more than a
  // single run. It may start before the current file's output exists; process_file reads it again
  // when its identity has changed since (or it did not exist then).
  std::optional<Ahead<std::optional<DecodedAhead>>> next;
  AbandonedOutputSweep sweep;
  for (std::uint64_t i = 0; i < total; ++i) {
    const std::string& file = batch.files[i];
    std::optional<DecodedAhead> ahead;
    if (next) {
      ahead = next->take();
      next.reset();
    }
    if (i + 1 < total) {
      next.emplace(spare, [&next_file = batch.files[i + 1]] { return decode_ahead(next_file); });
    }
    Options options = batch.options;
    // The focus is keyed by the path exactly as the page listed it: no normalisation, no case
    // folding, so a near miss leaves the crop centred.
    if (const auto placed = batch.focus.find(file); placed != batch.focus.end()) {
      options.focus = placed->second;
    }
    sweep.before_output(file, batch.outDir);
    CompressItem item = process_batch_item(i, total, file, batch.outDir, options, std::move(ahead));
    emit(item);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace zorva

#include "engine/batch.h"

#include <memory>
#include <utility>

#include "base/memory_budget.h"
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

namespace {

// The next file, read and decoded on a spare core while the current one compresses, inside a part
// of the batch's budget: it takes only what the current file leaves, and at most half of the
// whole, so that a file as large as the budget is read at its own turn. A file it could not hold
// is read again at its turn rather than failed.
class ReadAhead {
 public:
  ReadAhead(const std::shared_ptr<MemoryBudget>& batch, const std::string& path, SpareCores& spare)
      : budget_(MemoryBudget::make(batch->limit() / 2, batch)) {
    MemoryBudget::Use in_force(budget_.get());
    decoded_.emplace(spare, [&path] { return decode_ahead(path); });
  }

  std::optional<DecodedAhead> take() {
    try {
      std::optional<DecodedAhead> ahead = decoded_->take();
      decoded_.reset();
      if (budget_->take_shortfall() != 0) return std::nullopt;
      return ahead;
    } catch (...) {
      return std::nullopt;  // read again at its turn, where a failure is that file's own
    }
  }

 private:
  std::shared_ptr<MemoryBudget> budget_;
  std::optional<Ahead<std::optional<DecodedAhead>>> decoded_;  // last: ends before the budget
};

}  // namespace

std::vector<CompressItem> run_batch_job(const BatchArgs& batch, const ProgressEmitter& emit,
                                        SpareCores& spare) {
  const std::uint64_t total = batch.files.size();
  std::vector<CompressItem> items;
  items.reserve(batch.files.size());
  // One budget for the whole batch, so that the file read ahead counts with the current one.
  const std::shared_ptr<MemoryBudget> budget = MemoryBudget::make(imaging::kMaxAllocationBytes);
  MemoryBudget::Use in_force(budget.get());
  // At most one file is read ahead, within what the current one leaves of the budget. It may start
  // before the current file's output exists; process_file reads it again when its identity has
  // changed since (or it did not exist then).
  std::unique_ptr<ReadAhead> next;
  AbandonedOutputSweep sweep;
  for (std::uint64_t i = 0; i < total; ++i) {
    const std::string& file = batch.files[i];
    std::optional<DecodedAhead> ahead;
    if (next) {
      ahead = next->take();
      next.reset();
    }
    if (i + 1 < total) next = std::make_unique<ReadAhead>(budget, batch.files[i + 1], spare);
    Options options = batch.options;
    // The focus is keyed by the path exactly as the page listed it: no normalisation, no case
    // folding, so a near miss leaves the crop centred.
    if (const auto placed = batch.focus.find(file); placed != batch.focus.end()) {
      options.focus = placed->second;
    }
    sweep.before_output(file, batch.outDir);
    budget->take_shortfall();  // from here on, this file's own
    CompressItem item = process_batch_item(i, total, file, batch.outDir, options, std::move(ahead));
    // A file refused memory while the next one was read ahead gets the whole budget for a second
    // run, the next file then read at its own turn, so that no file fails for what another held.
    // Whether the read-ahead held enough to matter is not asked: on a busy machine it may have
    // taken and let go of its share between the refusal and this look.
    const std::uint64_t short_by = budget->take_shortfall();
    if (item.error && short_by != 0 && next) {
      next.reset();
      item = process_batch_item(i, total, file, batch.outDir, options);
    }
    emit(item);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace zorva

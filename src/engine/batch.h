// A batch: a list of files compressed one after another with one set of options, the page told
// about each file the moment it is finished.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/spare_cores.h"
#include "engine/process_file.h"
#include "engine/targets_and_reports.h"

namespace zorva {

// Hands one finished item on to the page. It must not block on delivery; a failed delivery is
// its own business and does not stop the batch.
using ProgressEmitter = std::function<void(const CompressItem&)>;

// One process_file run wrapped into its item: the row when it succeeded, otherwise the error
// string. Never fails.
CompressItem process_batch_item(std::uint64_t index, std::uint64_t total, const std::string& path,
                                const std::optional<std::string>& outDir, const Options& options,
                                std::optional<DecodedAhead> ahead = std::nullopt);

// Clears each output folder of a run, once, of the temporary files that writers killed half-way
// left there (remove_abandoned_outputs), before the run's first output goes into it.
class AbandonedOutputSweep {
 public:
  void before_output(const std::string& path, const std::optional<std::string>& outDir);

 private:
  std::set<std::filesystem::path> swept_;
};

// Every file of the batch in list order, strictly one after another, each with the batch's options
// and the focus placed on exactly that path text (if any). emit gets each item before the next
// file starts. Returns the items in file order; a failing file is an item with its error.
// All the batch's pixel buffers count against one memory budget. While one file compresses, the
// next is read and decoded on one of spare's workers with what the current one leaves of it; it
// is read again at its turn if it has changed since (or did not exist yet, as when it is an earlier
// file's output, or could not be held), and a file refused memory while the next was read ahead
// is run again alone, so the items and outputs are the same as one file strictly after another.
std::vector<CompressItem> run_batch_job(const BatchArgs& batch, const ProgressEmitter& emit,
                                        SpareCores& spare = SpareCores::shared());

}  // namespace zorva

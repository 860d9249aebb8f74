// Readers of the records that commands take as arguments. Each takes the JSON value of one
// argument key and gives the record or one error text; the command table turns that text into
// the rejection of the call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/targets_and_reports.h"
#include "json/json.h"

namespace zorva {

using json::Json;

Result<Target> read_target(const Json& value);
Result<Options> read_options(const Json& value);
Result<Focus> read_focus(const Json& value);
// null gives no focus; anything else is read as a Focus.
Result<std::optional<Focus>> read_optional_focus(const Json& value);
Result<SlotArgs> read_slot_args(const Json& value);
Result<BatchArgs> read_batch_args(const Json& value);

// "within" or "exact", as a name or as {"within": null}.
Result<Fit> read_fit_value(const Json& value);
// "jpeg", "png", "webp", "bmp", "tiff" or "pdf", as a name or as {"png": null}.
Result<OutFormat> read_out_format_value(const Json& value);
// Exact, case-sensitive lookups.
Result<Fit> fit_by_name(std::string_view name);
Result<OutFormat> out_format_by_name(std::string_view name);

// The rows of a record file: an array of arrays of strings.
Result<std::vector<std::vector<std::string>>> read_cells(const Json& value);

}  // namespace zorva

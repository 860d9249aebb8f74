/*
 * Holds the store-rating pieces. rating.json is read into a RatingLog through a field table, and
 * any failure along the way (no file, a refused file, bad JSON, a field that does not read) gives
 * the empty log instead of an error. A compress call records whether it ended clean in the shared
 * RatingPending through note_rating_moment, and take_rating_moment reads and clears that flag in
 * one step. The review address, and the commands built on it, exist only when runs_packaged
 * reports true.
 */
#include "rating/rating.h"

#include <algorithm>
#include <limits>

#include "json/json.h"
#include "platform/platform.h"
#include "settings/settings.h"

namespace zorva {
namespace {

using json::Field;
using json::into;
using json::Json;
using json::Presence;
using json::RecordShape;

// This program's product identifier in the store.
constexpr const char* kStoreProductId = "9P7ZRV4KWPLX";

// A JSON integer, written without fraction or exponent, in the signed 64-bit range.
Result<std::int64_t> read_signed_whole_number(const Json& value) {
  // Negative integers arrive as signed and are taken directly. Non-negative ones arrive as
  // unsigned and are range-checked, so 9223372036854775808 is an invalid value, while a fraction
  // or a string is an invalid type.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number);
    }
    return json::invalid_value(value, "i64");
  }
  return json::invalid_type(value, "i64");
}

Result<std::vector<std::int64_t>> read_signed_whole_numbers(const Json& value) {
  return json::read_list(value, &read_signed_whole_number);
}

// landed is read as an unsigned whole number; days and asked are read through the signed reader
// above, one element at a time.
constexpr Field<RatingLog> kRatingLogFields[] = {
    {"landed", Presence::Defaulted, &into<&RatingLog::landed, json::read_whole_number>},
    {"days", Presence::Defaulted, &into<&RatingLog::days, read_signed_whole_numbers>},
    {"asked", Presence::Defaulted, &into<&RatingLog::asked, read_signed_whole_numbers>},
    {"versions", Presence::Defaulted, &into<&RatingLog::versions, json::read_string_list>},
};
constexpr RecordShape<RatingLog> kRatingLog{"struct RatingLog", kRatingLogFields};

}  // namespace

RatingLog read_rating_file(const std::filesystem::path& folder) {
  Result<platform::WholeFile> file =
      platform::read_whole_file(folder / "rating.json", kLargestJsonFile);
  if (!file || !file->bytes) return RatingLog{};
  std::optional<Json> value = parse_json_file(*file->bytes);
  if (!value) return RatingLog{};
  Result<RatingLog> log = json::read_record(*value, kRatingLog);
  // A record that fails anywhere gives the empty log as a whole, never a partly filled one.
  return log ? std::move(*log) : RatingLog{};
}

void note_rating_moment(RatingPending& pending, const std::vector<CompressItem>& items) {
  // An empty item list counts as not clean, so a call with no items clears the flag.
  const bool clean =
      !items.empty() && std::all_of(items.begin(), items.end(), [](const CompressItem& item) {
        return item.result && !item.result->warning && !item.result->floorMissed;
      });
  // set overwrites the flag, so only the last call to finish counts.
  pending.set(clean);
}

bool take_rating_moment(RatingPending& pending) { return pending.take(); }

bool load_rating_log() {
  Result<std::filesystem::path> folder = resolve_app_dir();
  if (!folder) return false;
  // The log is read, but no rule answers true yet: the page does not use the answer.
  (void)read_rating_file(*folder);
  return false;
}

std::optional<std::string> review_page_uri() {
  if (!platform::runs_packaged()) return std::nullopt;
  return std::string("ms-windows-store://review/?ProductId=") + kStoreProductId;
}

std::string review_page() {
  const std::optional<std::string> uri = review_page_uri();
  // Writing the JSON value gives a quoted and escaped string, while the other branch returns the
  // literal null.
  return uri ? json::write_compact(Json(*uri)) : "null";
}

Result<std::string> open_review_page(UriOpener& opener) {
  const std::optional<std::string> uri = review_page_uri();
  if (!uri) return fail("this copy has no store page to rate it on");
  if (Result<void> opened = opener.open_uri(*uri); !opened) return fail(opened.error());
  return std::string("null");
}

}  // namespace zorva

// Store rating support: the review address of a packaged copy, the rating moment that a compress
// call ending with every file clean marks, and rating.json, which the program reads and never
// writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "engine/targets_and_reports.h"

namespace zorva {

// The content of rating.json.
struct RatingLog {
  std::uint32_t landed = 0;
  std::vector<std::int64_t> days;
  std::vector<std::int64_t> asked;
  std::vector<std::string> versions;

  bool operator==(const RatingLog&) const = default;
};

// Reads the folder's rating.json; a missing or unreadable file gives the empty log.
RatingLog read_rating_file(const std::filesystem::path& folder);

// The shared flag: true when the last compress call to finish ended clean and no rating_moment
// has taken the moment since. Registered at start-up holding false; never saved.
class RatingPending {
 public:
  RatingPending() = default;
  // Moved only into the registry of shared state, before any command can see it.
  RatingPending(RatingPending&& other) noexcept : pending_(other.take()) {}

  void set(bool pending) {
    std::lock_guard<std::mutex> hold(lock_);
    pending_ = pending;
  }
  // Reads the flag and clears it, in one step.
  bool take() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(pending_, false);
  }

 private:
  std::mutex lock_;
  bool pending_ = false;
};

// Called by the compress jobs with the items of one call: the flag becomes whether the call was
// clean (at least one item, and every item a result without warning or missed floor).
void note_rating_moment(RatingPending& pending, const std::vector<CompressItem>& items);

// Command rating_moment answers false in every case. It takes the flag on the runtime worker
// (take_rating_moment) and only when it was set runs load_rating_log as its one blocking job.
bool take_rating_moment(RatingPending& pending);
bool load_rating_log();

// The review address when the process runs packaged, otherwise nothing.
std::optional<std::string> review_page_uri();

// Command review_page: the review address as a JSON string, or null.
std::string review_page();

// The shell's opener service: opens an address with the system's default handler.
class UriOpener {
 public:
  virtual ~UriOpener() = default;
  virtual Result<void> open_uri(const std::string& uri) = 0;
};

// Command open_review_page: JSON null once the opener took the address; fails with "this copy has
// no store page to rate it on" when not packaged, or with the opener's error text.
Result<std::string> open_review_page(UriOpener& opener);

}  // namespace zorva

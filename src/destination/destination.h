// Where outputs may go. OutputGrant mirrors the output-folder permission stored in settings.json
// (outDirBookmark): the program never creates such a permission and needs none to write into a
// folder, so the grant only records whether a stored permission text is readable, and nothing is
// decided by it. The commands here tell the page the destination, let the user pick the output
// folder, and load and save the page's settings (saving may drop the stored permission).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "settings/settings.h"

namespace zorva {

// The stored permission text decoded as strict base64 (standard alphabet, "=" padding to whole
// groups of four, zero leftover bits), after trimming Unicode white space at both ends.
Result<std::vector<std::uint8_t>> decode_folder_permission(std::string_view text);

// The grant: no permission, or an unreadable stored permission with its note.
struct FolderGrant {
  std::optional<std::string> unreadableNote;
};

// No permission unless outDirBookmark holds a text that does not decode.
FolderGrant grant_from_settings(const Settings& settings);

// The shared grant, registered at start-up and guarded by its own lock. A holder that fails
// while holding the lock leaves it broken for the rest of the run.
class OutputGrant {
 public:
  explicit OutputGrant(const Settings& settings) : grant_(grant_from_settings(settings)) {}
  // Moved only into the registry of shared state, before any command can see it.
  OutputGrant(OutputGrant&& other) noexcept {
    std::lock_guard<std::mutex> hold(other.lock_);
    grant_ = std::move(other.grant_);
    broken_ = other.broken_;
  }

 private:
  friend void store_grant(OutputGrant& shared, const Settings& settings);
  friend Result<void> read_grant(OutputGrant& shared);

  std::mutex lock_;
  FolderGrant grant_;
  bool broken_ = false;
};

// Replaces the grant with the one `settings` gives; a broken lock leaves it unchanged.
void store_grant(OutputGrant& shared, const Settings& settings);

// Succeeds for no permission; fails with the note of an unreadable permission, or with "the
// folder permission could not be read" when the lock is broken.
Result<void> read_grant(OutputGrant& shared);

// The record after the user picked `folder`: it becomes lastOutDir (as UTF-8 text), the stored
// permission is dropped and outputs no longer go beside their sources.
Settings settings_with_out_dir(Settings settings, const std::filesystem::path& folder);

// Stores a picked folder in settings.json (read afresh, so changes made while the picker was
// open survive) and resets the grant; answers the folder's text.
Result<std::string> apply_picked_folder(OutputGrant& shared, const std::filesystem::path& folder);

// The answer of destination_state: beside the sources is always allowed; the stored folder.
struct DestinationState {
  bool besideAllowed = true;
  std::optional<std::string> folder;
  std::string note;
};

// {"besideAllowed","folder","note"}, written from a field table.
nlohmann::ordered_json to_json(const DestinationState& state);

// Command destination_state; never fails.
std::string destination_state(OutputGrant& shared);

// Command load_settings: the stored record as compact JSON; never fails.
std::string load_settings();

// Command save_settings: merges the page's record into the stored one, writes it, and resets the
// grant when the stored permission was dropped. Answers JSON null.
Result<std::string> save_settings(OutputGrant& shared, const Settings& page);

// --- choose_output_folder -------------------------------------------------------------------

// Where the user went in the folder picker: a folder on this computer, or a location that is no
// path here (its text).
struct LocalFolder {
  std::filesystem::path path;
};
struct OtherLocation {
  std::string text;
};
using PickedLocation = std::variant<LocalFolder, OtherLocation>;

// The picker's answer; nothing when the user cancelled.
using PickerAnswer = std::optional<PickedLocation>;

// The shell's folder picker, one of its native-dialog services.
class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Shows a picker of one folder titled `title`, opened at `start` when given. `answer` is called
  // at most once; a picker that drops it without calling it closes the channel unanswered.
  virtual void pick_folder(const std::string& title,
                           const std::optional<std::filesystem::path>& start,
                           std::function<void(PickerAnswer)> answer) = 0;
};

inline constexpr const char* kFolderPickerTitle = "Choose the folder your results go in";

// A picker on screen: its one answer arrives here.
struct PendingPick {
  std::future<PickerAnswer> answer;
};

// choose_output_folder runs in three steps so that no runtime worker waits on the picker:
// 1. on the worker, open_output_folder_picker shows the picker at the stored folder;
// 2. as the one blocking job, wait_for_folder_pick waits for its answer;
// 3. on the worker that resumes, finish_output_folder_pick acts on the job's outcome (the job's
//    value, or the failed job's text) and gives the command's answer: the folder as a JSON
//    string, JSON null when the user cancelled, or a failure text.
Result<PendingPick> open_output_folder_picker(FolderPicker& picker);
Result<PickerAnswer> wait_for_folder_pick(PendingPick pick);
Result<std::string> finish_output_folder_pick(OutputGrant& shared, Result<PickerAnswer> waited);

}  // namespace zorva

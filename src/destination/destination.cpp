/*
 * Keeps the output folder choice. The settings file is rewritten through rewrite_settings_file,
 * and an OutputGrant shared under a mutex caches whether the stored folder permission decodes as
 * base64. A folder pick goes through three steps, open_output_folder_picker, wait_for_folder_pick
 * and finish_output_folder_pick, joined by a one-shot promise; the finished pick records the
 * folder, clears the stored permission and rebuilds the grant. Answers to the page are compact
 * JSON text.
 */
#include "destination/destination.h"

#include "base/unicode.h"
#include "json/json.h"
#include "platform/platform.h"

namespace zorva {
namespace fs = std::filesystem;
namespace {

constexpr const char* kUnreadablePermission = "the stored folder permission is not readable";
constexpr const char* kBrokenLock = "the folder permission could not be read";

// The 6-bit value of a base64 character of the standard alphabet, or -1.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_folder_permission(std::string_view text) {
  const std::string_view data = unicode::trim(text);
  // Whitespace at either end is ignored, and an empty text decodes to no bytes.
  if (data.size() % 4 != 0) return fail("base64 length is not a multiple of four");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(data.size() / 4 * 3);
  for (std::size_t group = 0; group < data.size(); group += 4) {
    const bool last = group + 4 == data.size();
    // Padding may only end the last group: "xx==" or "xxx=".
    int padding = 0;
    // A '=' anywhere else is not a base64 character and fails the decode below.
    if (last && data[group + 3] == '=') padding = data[group + 2] == '=' ? 2 : 1;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4 - padding; ++i) {
      const int value = base64_value(data[group + i]);
      if (value < 0) return fail("invalid base64 character");
      bits = bits << 6 | static_cast<std::uint32_t>(value);
    }
    // Shifting in zeros for the padded characters lines the bits up as 24: "TQ==" gives 19 and 16,
    // then 0x4D0, then 0x4D0000, which yields the single byte 0x4D.
    bits <<= 6 * padding;
    // Bits of the last character that carry no byte must be zero.
    const std::uint32_t unused = padding == 2 ? 0xFFFF : padding == 1 ? 0xFF : 0;
    if ((bits & unused) != 0) return fail("base64 has non-zero trailing bits");
    bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(bits));
  }
  return bytes;
}

FolderGrant grant_from_settings(const Settings& settings) {
  // Only whether the stored permission decodes is kept; its bytes are discarded.
  if (settings.outDirBookmark && !decode_folder_permission(*settings.outDirBookmark)) {
    return FolderGrant{kUnreadablePermission};
  }
  return FolderGrant{};
}

void store_grant(OutputGrant& shared, const Settings& settings) {
  std::lock_guard<std::mutex> hold(shared.lock_);
  // Once the grant is broken it is never rebuilt, and every read_grant fails.
  if (shared.broken_) return;
  // Stays set if building the new grant throws, which breaks the lock for good.
  shared.broken_ = true;
  shared.grant_ = grant_from_settings(settings);
  shared.broken_ = false;
}

Result<void> read_grant(OutputGrant& shared) {
  std::lock_guard<std::mutex> hold(shared.lock_);
  if (shared.broken_) return fail(kBrokenLock);
  // A grant built from a permission that did not decode fails the read with that note.
  if (shared.grant_.unreadableNote) return fail(*shared.grant_.unreadableNote);
  return {};
}

Settings settings_with_out_dir(Settings settings, const fs::path& folder) {
  settings.lastOutDir = path_text(folder);
  // A picked folder replaces any stored permission and turns useSourceFolder off.
  settings.outDirBookmark.reset();
  settings.useSourceFolder = false;
  return settings;
}

Result<std::string> apply_picked_folder(OutputGrant& shared, const fs::path& folder) {
  Result<fs::path> config = resolve_config_dir();
  if (!config) return fail(config.error());
  Result<Settings> written =
      rewrite_settings_file(*config, [&](Settings stored) -> Result<Settings> {
        return settings_with_out_dir(std::move(stored), folder);
      });
  if (!written) return fail(written.error());
  // The grant is rebuilt from the written settings, which now hold no permission, so it reads as
  // usable.
  store_grant(shared, *written);
  return *written->lastOutDir;
}

nlohmann::ordered_json to_json(const DestinationState& state) {
  static constexpr json::Field<DestinationState> kFields[] = {
      json::field<&DestinationState::besideAllowed>("besideAllowed"),
      json::field<&DestinationState::folder>("folder"),
      json::field<&DestinationState::note>("note"),
  };
  return json::write_record(state, kFields);
}

std::string destination_state(OutputGrant& shared) {
  const Settings stored = read_stored_settings();
  // The grant is looked at, but nothing in the answer depends on it.
  (void)read_grant(shared);
  return json::write_compact(to_json(DestinationState{true, stored.lastOutDir, ""}));
}

std::string load_settings() { return json::write_compact(to_json(read_stored_settings())); }

Result<std::string> save_settings(OutputGrant& shared, const Settings& page) {
  Result<fs::path> config = resolve_config_dir();
  if (!config) return fail(config.error());
  std::optional<std::string> stored_permission;
  Result<Settings> written =
      rewrite_settings_file(*config, [&](Settings stored) -> Result<Settings> {
        // The permission as it was stored before the merge, kept so that a change can be detected
        // afterwards.
        stored_permission = stored.outDirBookmark;
        return merge_settings(stored, page);
      });
  if (!written) return fail(written.error());
  // The grant is rebuilt only when the merge changed the stored permission; the page gets JSON
  // null.
  if (written->outDirBookmark != stored_permission) store_grant(shared, *written);
  return std::string("null");
}

Result<PendingPick> open_output_folder_picker(FolderPicker& picker) {
  Result<fs::path> config = resolve_config_dir();
  if (!config) return fail(config.error());
  const Settings stored = load_settings_file(*config);

  std::optional<fs::path> start;
  std::error_code error;
  // The last folder becomes the picker's start only if it is still a directory; a failed check
  // leaves no start folder.
  if (stored.lastOutDir && fs::is_directory(*stored.lastOutDir, error)) start = *stored.lastOutDir;

  // A one-answer channel: a second answer is ignored, and an answer dropped unsent breaks the
  // promise, which the wait reports as a closed channel.
  auto channel = std::make_shared<std::promise<PickerAnswer>>();
  PendingPick pending{channel->get_future()};
  picker.pick_folder(kFolderPickerTitle, start, [channel](PickerAnswer answer) {
    try {
      // set_value throws future_error on a second answer, which is dropped here so that the picker
      // never sees the exception.
      channel->set_value(std::move(answer));
    } catch (const std::future_error&) {
    }
  });
  return pending;
}

Result<PickerAnswer> wait_for_folder_pick(PendingPick pick) {
  try {
    // Blocks until the picker's answer is set.
    return pick.answer.get();
  } catch (const std::future_error&) {
    return fail("the folder panel closed without answering");
  }
}

Result<std::string> finish_output_folder_pick(OutputGrant& shared, Result<PickerAnswer> waited) {
  if (!waited) return fail(waited.error());
  // An answer holding no location gives JSON null and changes nothing.
  if (!*waited) return std::string("null");
  if (const auto* other = std::get_if<OtherLocation>(&**waited)) {
    return fail("that is not a folder on this computer: " + other->text);
  }
  Result<std::string> folder = apply_picked_folder(shared, std::get<LocalFolder>(**waited).path);
  if (!folder) return folder;
  // The folder's text is returned as a JSON string.
  return json::write_compact(json::Json(*folder));
}

}  // namespace zorva

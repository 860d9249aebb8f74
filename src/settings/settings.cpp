#include "settings/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/file_write.h"
#include "base/localized_message.h"
#include "json/json.h"
#include "platform/platform.h"

namespace zorva {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSettingsFile = "settings.json";
constexpr const char* kUnreadableCopy = "settings.json.unreadable";
constexpr const char* kLockFile = "settings.json.lock";

// An advisory lock on the file beside settings.json, held for the object's life. Every
// read-change-write of settings.json holds it, in this process and in any other copy of the
// program on the same home; a lock belongs to its open file, so threads exclude each other too.
class SettingsLock {
 public:
  SettingsLock() = default;
  ~SettingsLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
  }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

  // Waits until the lock is this object's; the folder must exist.
  std::error_code take(const fs::path& folder) {
    fd_ = ::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return std::error_code(errno, std::system_category());
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) return std::error_code(errno, std::system_category());
    }
    return {};
  }

 private:
  int fd_ = -1;
};

// The temporary files a write of settings.json (or of the copy kept of an unreadable one) makes
// beside it, which a process killed while writing leaves behind.
bool is_settings_temporary(const fs::path& file) {
  const std::string name = file.filename().string();
  return is_temporary_name(name, kSettingsFile) || is_temporary_name(name, kUnreadableCopy);
}

std::vector<fs::path> settings_temporaries(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (is_settings_temporary(it->path())) found.push_back(it->path());
  }
  return found;
}

// The new content replaces the file whole or not at all; a file kept as a link into a folder of
// the user's own stays one.
Result<void> replace_file(const fs::path& target, std::string_view bytes,
                          std::optional<fs::perms> mode = std::nullopt) {
  if (const std::error_code error = replace_linked_file_atomically(target, bytes, mode)) {
    return fail(system_error_text(error).text);
  }
  return {};
}

std::optional<Settings> settings_from_text(std::string_view text) {
  std::optional<nlohmann::json> value = parse_json_file(text);
  if (!value) return std::nullopt;
  Result<Settings> settings = read_settings(*value);
  if (!settings) return std::nullopt;
  return std::move(*settings);
}

}  // namespace

std::optional<nlohmann::json> parse_json_file(std::string_view text) {
  // The JSON library skips a byte-order mark by itself; in this file one is an error.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  Result<json::Json> value = json::parse_json(text, json::RepeatedKeys::Reject);
  if (!value) return std::nullopt;
  return std::move(*value);
}

Result<std::string> settings_file_text(const Settings& settings) {
  try {
    return to_json(settings).dump(2);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

Result<fs::path> resolve_config_dir() {
  Result<fs::path> folder = platform::config_folder();
  if (!folder) return fail("no config folder: " + folder.error());
  return folder;
}

Result<fs::path> resolve_app_dir() {
  Result<fs::path> folder = platform::data_folder();
  if (!folder) return fail("no data folder: " + folder.error());
  return folder;
}

Settings load_settings_file(const fs::path& folder) {
  Result<platform::WholeFile> file =
      platform::read_whole_file(folder / kSettingsFile, kLargestJsonFile);
  if (!file || !file->bytes) return Settings{};
  return settings_from_text(*file->bytes).value_or(Settings{});
}

Settings read_stored_settings() {
  Result<fs::path> folder = resolve_config_dir();
  return folder ? load_settings_file(*folder) : Settings{};
}

Result<void> save_settings_file(const fs::path& folder, const Settings& settings) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("settings folder: " + system_error_text(error).text);

  Result<std::string> text = settings_file_text(settings);
  if (!text) return fail("settings encode: " + text.error());
  // A file the reader would refuse is never written: every setting in it would be lost.
  if (text->size() > kLargestJsonFile) {
    return fail("settings write: " +
                system_error_text(std::make_error_code(std::errc::file_too_large)).text);
  }

  // The user's own file is never lost: one that this program cannot read is kept aside before
  // it is replaced, and one that cannot even be opened is not replaced at all. What the reader
  // refuses unread (a FIFO, a device, a file too large) is moved aside as it stands.
  const fs::path path = folder / kSettingsFile;
  const fs::path aside = folder / kUnreadableCopy;
  Result<platform::WholeFile> stored = platform::read_whole_file(path, kLargestJsonFile);
  if (!stored) return fail("settings write: " + stored.error());
  if (stored->refused) {
    if (::rename(path.c_str(), aside.c_str()) != 0) {
      return fail("settings write: " +
                  system_error_text(std::error_code(errno, std::system_category())).text);
    }
  } else if (stored->bytes && !settings_from_text(*stored->bytes)) {
    if (Result<void> kept = replace_file(aside, *stored->bytes, stored->mode); !kept) {
      return fail("settings write: " + kept.error());
    }
  }
  if (Result<void> written = replace_file(path, *text); !written) {
    return fail("settings write: " + written.error());
  }
  return {};
}

Result<Settings> rewrite_settings_file(const fs::path& folder,
                                       const std::function<Result<Settings>(Settings)>& change) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail("settings folder: " + system_error_text(error).text);
  // The file is read inside the lock, so a change another process made just before is kept.
  SettingsLock lock;
  if ((error = lock.take(folder))) return fail("settings write: " + system_error_text(error).text);
  Result<Settings> changed = change(load_settings_file(folder));
  if (!changed) return changed;
  if (Result<void> saved = save_settings_file(folder, *changed); !saved) return fail(saved.error());
  return changed;
}

void remove_stale_settings_temporaries(const fs::path& folder) {
  // Nothing is created or locked when there is nothing to remove.
  if (settings_temporaries(folder).empty()) return;
  // Every writer holds the lock while its temporary file exists, so those found under it belong
  // to writers that are gone.
  SettingsLock lock;
  if (lock.take(folder)) return;
  for (const fs::path& file : settings_temporaries(folder)) ::unlink(file.c_str());
}

Settings merge_settings(const Settings& stored, const Settings& page) {
  Settings merged;
  merged.useSourceFolder = page.useSourceFolder;
  merged.lastOutDir = page.lastOutDir;
  merged.presetId = page.presetId;
  merged.language = page.language;
  merged.uploadSets = stored.uploadSets;
  if (page.lastOutDir == stored.lastOutDir) merged.outDirBookmark = stored.outDirBookmark;
  return merged;
}

}  // namespace zorva

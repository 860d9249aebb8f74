// Paths from the page and writing bytes to files, with the system's error code on failure for the
// writers that report "… failed: " followed by the system's text.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace zorva {

// EINVAL when the path holds a NUL byte, otherwise no error. A path from the page may hold one;
// the system would read it as the path's end and so reach another file, so here it names none.
std::error_code path_error(const std::filesystem::path& path);

// Makes a write past the process's file-size limit (RLIMIT_FSIZE) fail with EFBIG, which its
// writer reports like any other write error, instead of raising SIGXFSZ, whose default action
// ends the process. The signal is caught by a handler that does nothing rather than ignored, so
// the programs this one starts get the default back. Called once at start.
void report_file_size_limit_as_error();

// Writes every byte of `bytes` to the open descriptor `fd`, going on after short writes.
std::error_code write_all(int fd, std::string_view bytes);

// A file written beside the place it is meant for and seen under its final name only once it is
// whole. Where the file system allows it the file has no name at all until then (O_TMPFILE), so
// a process killed while writing leaves nothing behind; elsewhere it is written under
// "<near>.tmp-<pid>-<n>" (see is_temporary_name). While it is pending the file is locked (an
// open-file-description lock), which tells remove_abandoned_temporaries that its writer is still
// at work, whatever process id it has. Destroyed before it is published, it is removed.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the file in the folder of `near`, the path it is first meant to take.
  std::error_code create(const std::filesystem::path& near);

  // Gives the file these permission bits, which the umask does not narrow.
  std::error_code set_permissions(std::filesystem::perms mode);

  // Writes every byte, then flushes the file to the disk.
  std::error_code write(std::string_view bytes);

  // Gives the written file the name `target` unless something already stands there (EEXIST then,
  // and the file stays pending, so it can be published under another name).
  std::error_code publish_new(const std::filesystem::path& target);

  // Gives the written file the name `target`, replacing what stands there in one step: a
  // symbolic link there is replaced itself, never followed.
  std::error_code publish_replacing(const std::filesystem::path& target);

 private:
  std::error_code close_file();
  // Gives the unnamed file `name`, unless something already stands there (EEXIST).
  std::error_code link_as(const std::filesystem::path& name);
  // Makes the pending file reachable under a fresh temporary name beside `near`.
  std::error_code name_it(const std::filesystem::path& near);

  int fd_ = -1;
  std::filesystem::path
      temp_;  // the temporary name; empty while the file has none or once published
};

// Whether `name` (a file name without folder) is a temporary name that PendingFile gives a file
// meant to become `final_name`: final_name, ".tmp-", a process id, "-" and a number.
bool is_temporary_name(std::string_view name, std::string_view final_name);

// A sweep looks at no more than this many entries of a folder, so that a crowded folder (a share
// of 100,000 files) adds no visible delay; a leftover further down the listing stays, as clutter.
inline constexpr int kSweepEntries = 1024;

// Removes from `folder` the temporary files of writers that are no longer running, and only
// those: a regular file (never a link, which is not followed), owned by the user this program
// runs as, named exactly as PendingFile names them for a final name that `meant_for` accepts,
// whose process id names no running process and whose lock its writer no longer holds. They are
// what a writer killed half-way leaves where the file system has no unnamed files; those of a
// writer still at work, in this process, another one, another pid namespace or on another
// computer sharing the folder, stay. Failures are ignored: a file left behind is clutter, not
// damage.
void remove_abandoned_temporaries(const std::filesystem::path& folder,
                                  const std::function<bool(std::string_view)>& meant_for);

// Writes `bytes` to a new file beside `target`, flushes it to the disk and renames it over
// `target`: a reader sees the old content or the new one, and a write that fails part-way (a full
// disk, say) leaves the old file as it was and no temporary file behind. Whatever stands at
// `target` is replaced, a symbolic link included: nothing is ever written where a link leads,
// so a link planted in a shared folder is no way into the user's files. The new file has `mode`
// when given; otherwise the permission bits of the user's own file it replaces, or else the
// usual ones (0666 less the umask), so another user's file lends its access to none of ours.
std::error_code replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                        std::optional<std::filesystem::perms> mode = std::nullopt);

// The same for the program's own files in its per-user folders (settings.json), which a user may
// keep as a link into a folder of their own: a symbolic link at `target` stays, and the file it
// leads to is replaced in that file's own folder (a link to nothing: the file it names is
// created). The system follows the link, as it would for an open, so its protections for links
// in shared folders apply.
std::error_code replace_linked_file_atomically(
    const std::filesystem::path& target, std::string_view bytes,
    std::optional<std::filesystem::perms> mode = std::nullopt);

}  // namespace zorva

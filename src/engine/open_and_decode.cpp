#include "engine/open_and_decode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/file_write.h"
#include "base/localized_message.h"
#include "imaging/decode.h"

namespace zorva {

namespace {

std::string with_error(std::string_view key, const std::string& error) {
  return localized_message(key, {{"error", ErrorText{error}}});
}

// A decoder's own English stays off the page: a damaged or cut file and a kind of picture not read
// here are worded by the page; a picture over the memory cap keeps the text that names the cap.
std::string decode_failure(const std::string& error) {
  switch (imaging::decode_fault(error)) {
    case imaging::DecodeFault::TooLarge:
      return with_error("engine.decodeFailed", error);
    case imaging::DecodeFault::Unsupported:
      return localized_message("engine.decodeFailed",
                               {{"error", localized_message("decode.unsupported")}});
    case imaging::DecodeFault::Damaged:
      break;
  }
  return localized_message("engine.decodeFailed", {{"error", localized_message("decode.damaged")}});
}

// Closes the descriptor however the read ends.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Appends up to `count` bytes; false (errno set) on a read error. Interrupted reads are retried.
bool read_some(int fd, std::vector<std::uint8_t>& bytes, std::size_t count) {
  const std::size_t start = bytes.size();
  bytes.resize(start + count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, bytes.data() + start + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(start + done);
  return true;
}

}  // namespace

bool is_heic_path(const std::filesystem::path& path) {
  const auto extension = imaging::lowercase_extension(path.native());
  return extension && (*extension == "heic" || *extension == "heif");
}

Result<imaging::Image> open_and_decode(const std::filesystem::path& path, imaging::RowFeed* feed) {
  if (const std::error_code error = path_error(path)) {
    return fail(system_error_message("engine.openFailed", error));
  }
  if (is_heic_path(path)) return decode_heic_file(path);

  // Non-blocking, so that opening a named pipe without a writer does not hold the job forever;
  // regular files read the same either way.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return fail(system_error_message("engine.openFailed", errno));
  // Only a file holds a picture: a device such as /dev/zero reads without end and a pipe or socket
  // only what someone writes into it, so they are refused before any read. A folder is left to
  // the read, which names it.
  struct stat opened;
  if (::fstat(file.fd, &opened) != 0) return fail(system_error_message("engine.openFailed", errno));
  if (!S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode))
    return fail(with_error("engine.openFailed", "not a regular file (a device, pipe or socket)"));
  std::vector<std::uint8_t> bytes;
  if (!read_some(file.fd, bytes, imaging::kDetectBytes)) {
    return fail(system_error_message("engine.detectFailed", errno));
  }
  // The rest: as much as the file holds now plus one byte (to meet its end) in one read, then in
  // doubling steps should it have grown meanwhile; never more than one allocation may hold.
  const auto too_large = [] {
    return fail(with_error("engine.decodeFailed", "the file is larger than the limit of " +
                                                      std::to_string(imaging::kMaxAllocationBytes) +
                                                      " bytes"));
  };
  if (bytes.size() == imaging::kDetectBytes) {
    const bool sized = opened.st_size > static_cast<off_t>(bytes.size());
    if (sized && static_cast<std::uint64_t>(opened.st_size) > imaging::kMaxAllocationBytes)
      return too_large();
    std::size_t chunk =
        sized ? static_cast<std::size_t>(opened.st_size) - bytes.size() + 1 : std::size_t{1} << 16;
    for (;;) {
      chunk = std::min(chunk, imaging::kMaxAllocationBytes + 1 - bytes.size());
      const std::size_t before = bytes.size();
      if (!read_some(file.fd, bytes, chunk))
        return fail(system_error_message("engine.decodeFailed", errno));
      if (bytes.size() > imaging::kMaxAllocationBytes) return too_large();
      if (bytes.size() < before + chunk) break;
      chunk = bytes.size();
    }
  }
  const auto extension = imaging::lowercase_extension(path.native());
  const auto hint = extension ? imaging::format_from_extension(*extension) : std::nullopt;
  Result<imaging::Image> image =
      imaging::decode_image(bytes, hint, imaging::Orientation::Apply, feed);
  if (!image) return fail(decode_failure(image.error()));
  return image;
}

Result<imaging::Image> decode_heic_file(const std::filesystem::path& path) {
  using imaging::HeicStep;
  imaging::HeicError error{};
  std::optional<imaging::Image> image = imaging::decode_heic(path.native(), error);
  if (image) return std::move(*image);
  switch (error.step) {
    case HeicStep::Context:
      return fail("WIC factory unavailable: " + error.detail);
    case HeicStep::Decoder:
      // The page's advice for this platform, whose HEIF reader is built in: no system extension
      // can help, the file itself is the cause.
      return fail(with_error("heic.linux", error.detail));
    case HeicStep::PrimaryImage:
      return fail("HEIC frame: " + error.detail);
    case HeicStep::Options:
      return fail("WIC converter: " + error.detail);
    case HeicStep::Decode:
      return fail("WIC convert: " + error.detail);
    case HeicStep::Size:
      return fail("WIC size: " + error.detail);
    case HeicStep::TooLarge:
      return fail("image too large");
    case HeicStep::Buffer:
      return fail("HEIC image too large to hold: " + error.detail);
    case HeicStep::Plane:
      return fail("WIC pixels: " + error.detail);
    case HeicStep::SizeMismatch:
      break;
  }
  return fail("HEIC buffer size mismatch");
}

}  // namespace zorva

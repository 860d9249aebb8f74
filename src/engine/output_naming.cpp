#include "engine/output_naming.h"

#include <sys/stat.h>

#include <string>
#include <utility>

#include "base/unicode.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxNameLength = 100;
// The longest file name, in bytes, that Linux file systems take.
constexpr std::size_t kMaxNameBytes = 255;

// Whether the path ends in a component that names a file; "", "/", "dir/", "." and ".." do not.
bool has_file_name(const fs::path& path) {
  const fs::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

// The source's file name without its last extension, its controls shown as "-" as in a typed
// name; "image" when there is none to use.
std::string source_stem(const fs::path& source) {
  if (!has_file_name(source)) return "image";
  const std::string stem = source.stem().string();
  if (!unicode::is_valid_utf8(stem)) return "image";
  std::string shown;
  for (std::size_t pos = 0; pos < stem.size();) {
    const char32_t c = unicode::decode_next(stem, pos);
    unicode::append_utf8(shown, is_name_control(c) ? U'-' : c);
  }
  return shown;
}

// The first `limit` bytes of UTF-8 `text` or fewer, cut where a character begins.
std::string_view cut_to_bytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

fs::path output_folder(const fs::path& source, const std::optional<std::string>& outDir) {
  // An empty folder is no folder: the output goes beside its source, never into the folder the
  // program happened to be started from.
  if (outDir && !outDir->empty()) return fs::path(*outDir);
  // A bare file name has an empty parent, so its output goes to the current folder by its bare
  // name; only a path with nothing but a root (or nothing at all) falls back to ".".
  if (!source.has_relative_path()) return fs::path(".");
  return source.parent_path();
}

}  // namespace

OutputNames::OutputNames(fs::path folder, std::string base, std::string_view marker,
                         std::string_view extension, fs::path source)
    : folder_(std::move(folder)),
      base_(std::move(base)),
      marker_(marker),
      extension_(extension),
      source_(std::move(source)) {}

OutputNames OutputNames::by_default(std::string_view path, const std::optional<std::string>& outDir,
                                    OutFormat format) {
  const fs::path source(path);
  return OutputNames(output_folder(source, outDir), source_stem(source), "-zorva",
                     out_format_extension(format), source);
}

OutputNames OutputNames::named(std::string_view path, const std::optional<std::string>& outDir,
                               std::string_view name, OutFormat format) {
  const fs::path source(path);
  return OutputNames(output_folder(source, outDir), std::string(name), "",
                     out_format_extension(format), source);
}

fs::path OutputNames::choice(int n) const {
  std::string tail = marker_;
  if (n > 1) tail += "-" + std::to_string(n);
  tail += "." + extension_;
  // The tail always fits (at most 20 bytes), so only the stem or given name is ever cut.
  return folder_ / (std::string(cut_to_bytes(base_, kMaxNameBytes - tail.size())) + tail);
}

bool OutputNames::is_free(int n) const {
  const fs::path candidate = choice(n);
  // Paths compare component by component and exactly, without case folding.
  if (candidate == source_) return false;
  // lstat, not stat: a symbolic link, even a dangling one, is something standing there.
  struct stat info;
  return ::lstat(candidate.c_str(), &info) != 0;
}

std::optional<int> OutputNames::first_free(int from) const {
  for (int n = from; n <= kLastOutputNumber; ++n) {
    if (is_free(n)) return n;
  }
  return std::nullopt;
}

std::string OutputNames::all_taken_error() const {
  return "output name: " + choice(1).string() + " and every numbered name up to " +
         std::to_string(kLastOutputNumber) + " are taken";
}

Result<void> check_output_folder(const std::optional<std::string>& outDir) {
  if (outDir && !outDir->empty() && !fs::path(*outDir).is_absolute()) {
    return fail("output folder: not an absolute path: " + *outDir);
  }
  return {};
}

std::string default_output_path(std::string_view path, const std::optional<std::string>& outDir,
                                OutFormat format) {
  return OutputNames::by_default(path, outDir, format).choice(1).string();
}

namespace {

Result<std::string> first_free_path(const OutputNames& names) {
  const std::optional<int> n = names.first_free(1);
  if (!n) return fail(names.all_taken_error());
  return names.choice(*n).string();
}

}  // namespace

Result<std::string> unique_output_path(std::string_view path,
                                       const std::optional<std::string>& outDir, OutFormat format) {
  return first_free_path(OutputNames::by_default(path, outDir, format));
}

Result<std::string> named_output_path(std::string_view path,
                                      const std::optional<std::string>& outDir,
                                      std::string_view name, OutFormat format) {
  return first_free_path(OutputNames::named(path, outDir, name, format));
}

OutputNames choose_output_names(std::string_view path, const std::optional<std::string>& outDir,
                                const std::optional<std::string>& outputName, OutFormat format) {
  if (outputName) {
    if (const std::optional<std::string> name = sanitize_output_name(*outputName)) {
      return OutputNames::named(path, outDir, *name, format);
    }
  }
  return OutputNames::by_default(path, outDir, format);
}

std::optional<std::string> sanitize_output_name(std::string_view text) {
  std::u32string name;
  for (std::size_t pos = 0; pos < text.size();)
    name += map_name_char(unicode::decode_next(text, pos));

  const auto trimmed = [](char32_t c) { return c == U'.' || unicode::is_white_space(c); };
  std::size_t begin = 0;
  std::size_t end = name.size();
  while (begin < end && trimmed(name[begin])) ++begin;
  while (end > begin && trimmed(name[end - 1])) --end;
  if (begin == end) return std::nullopt;

  // The cut comes after trimming, so it may leave a space or a dot at the end.
  end = std::min(end, begin + kMaxNameLength);
  std::string clean;
  for (std::size_t i = begin; i < end; ++i) unicode::append_utf8(clean, name[i]);
  return clean;
}

bool is_name_control(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  // The bidirectional controls would make a file manager show the name in another order.
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

char32_t map_name_char(char32_t c) {
  if (is_name_control(c)) return U'-';
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return U'-';
    default:
      return c;
  }
}

}  // namespace zorva

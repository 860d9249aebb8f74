/*
 * Checks one file against a target without writing anything. Its length comes from a stat, its
 * format from its first bytes or extension, and its pixel size from a full decode unless the file
 * starts with "%PDF-". Each limit the target sets adds one pass-or-fail clause, and the report
 * passes only while every clause does. check_against_target runs all of it inside a call budget,
 * so a refused allocation fails just this call.
 */
#include "engine/check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/localized_message.h"
#include "base/unicode.h"
#include "engine/call_budget.h"
#include "engine/file_metadata.h"
#include "engine/open_and_decode.h"
#include "imaging/decode.h"

namespace zorva {

namespace {

// Up to `count` leading bytes of the file; interrupted reads are retried. On failure `error` names
// the step: opening or reading.
struct Head {
  // Holds only the bytes actually read, so it is shorter than asked when the file ends first.
  std::string bytes;
  // Tells an open failure from a read failure, since error alone is set in both cases.
  bool opened = false;
  int error = 0;
};

Head read_head(const std::filesystem::path& path, std::size_t count) {
  Head head;
  // Non-blocking for the same reason as the decoder's open: a named pipe must not hold the job.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    head.error = errno;
    return head;
  }
  head.opened = true;
  head.bytes.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, head.bytes.data() + done, count - done);
    // A signal arrived before any byte did, so the same read is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      head.error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  head.bytes.resize(done);
  ::close(fd);
  return head;
}

bool is_pdf(const std::filesystem::path& path) {
  const Head head = read_head(path, 5);
  // A short or unreadable file counts as not PDF, so the check falls through to the decoder and
  // its error.
  return head.error == 0 && head.bytes == "%PDF-";
}

// The format name the check reports, looked up again from the file's first bytes.
Result<std::string> format_name(const std::filesystem::path& path) {
  auto format = file_format(path);
  if (!format) return fail(format.error());
  // A file whose bytes and extension name no format is reported as "?".
  return *format ? std::string(imaging::format_display_name(**format)) : std::string("?");
}

// The count verdict: whether the size lies in the plain window when a KB is 1,000 bytes, and
// when it is 1,024.
std::string count_verdict(std::uint64_t size, const Target& target) {
  auto inside = [&](std::uint64_t unit) {
    return (!target.maxKb || size <= *target.maxKb * unit) &&
           (!target.minKb || size >= *target.minKb * unit);
  };
  constexpr std::string_view verdicts[] = {"count.both", "count.only1000", "count.only1024",
                                           "count.neither"};
  // A miss at 1,000 adds 2 and a miss at 1,024 adds 1. With maxKb 100 and 101,000 bytes, 2 + 0
  // picks count.only1024.
  return localized_message(verdicts[(inside(1000) ? 0 : 2) + (inside(1024) ? 0 : 1)]);
}

}  // namespace

Result<std::optional<imaging::ImageFormat>> file_format(const std::filesystem::path& path) {
  const Head head = read_head(path, imaging::kDetectBytes);
  if (!head.opened) return fail(system_error_message("engine.openFailed", head.error));
  if (head.error != 0) return fail(system_error_message("engine.detectFailed", head.error));
  std::optional<imaging::ImageFormat> format = imaging::detect_format(
      std::span(reinterpret_cast<const std::uint8_t*>(head.bytes.data()), head.bytes.size()));
  if (!format) {
    const auto extension = imaging::lowercase_extension(path.native());
    if (extension) format = imaging::format_from_extension(*extension);
  }
  return format;
}

namespace {

Result<CheckReport> check_in_budget(const std::filesystem::path& path, const Target& target) {
  std::uint64_t size = 0;
  if (const std::error_code error = file_length(path, size)) {
    return fail(system_error_message("engine.statFailed", error));
  }

  CheckReport report;
  report.file = path_text(path);
  report.bytes = size;
  const bool pdf = is_pdf(path);
  if (pdf) {
    report.format = "PDF";
  } else {
    // The full decode supplies width and height, and its failure fails the whole check.
    Result<imaging::Image> image = open_and_decode(path);
    if (!image) return fail(image.error());
    report.width = image->width;
    report.height = image->height;
    if (is_heic_path(path)) {
      report.format = "HEIC";
    } else {
      Result<std::string> name = format_name(path);
      if (!name) return fail(name.error());
      report.format = *name;
    }
  }

  auto add_clause = [&](std::string text, bool pass) {
    report.clauses.push_back({std::move(text), pass});
    // One failing clause makes the report fail for good, and later passes cannot restore it.
    report.pass = report.pass && pass;
  };
  if (target.format) {
    const std::string_view want = out_format_display_name(*target.format);
    add_clause(localized_message("check.format", {{"found", report.format}, {"want", want}}),
               report.format == want);
  }
  if (target.maxKb) {
    // A window too narrow to hold under both counts has its maximum counted at 1,024 bytes.
    const std::uint64_t decimal_max = std::uint64_t{*target.maxKb} * 1000;
    // With minKb 99 and maxKb 100, 101,376 exceeds 100,000, so the limit becomes 102,400 bytes and
    // the clause names 1,024-byte KB.
    const bool narrow = target.minKb && std::uint64_t{*target.minKb} * 1024 > decimal_max;
    const std::uint64_t limit = narrow ? std::uint64_t{*target.maxKb} * 1024 : decimal_max;
    const std::uint32_t unit = limit > decimal_max ? 1024 : 1000;
    if (limit > decimal_max) {
      report.notes.push_back(localized_message(
          "row.rangeNarrow", {{"bytes", std::uint32_t{1024}}, {"max", *target.maxKb}}));
    }
    add_clause(localized_message("check.size.max", {{"bytes", unit}, {"max", *target.maxKb}}),
               size <= limit);
  }
  // The minimum is always counted at 1,024 bytes, the stricter reading.
  if (target.minKb) {
    add_clause(localized_message("check.size.min",
                                 {{"bytes", std::uint32_t{1024}}, {"min", *target.minKb}}),
               size >= std::uint64_t{*target.minKb} * 1024);
  }
  const bool exact = target.fit == Fit::Exact && target.width && target.height;
  auto add_side = [&](std::string_view side, std::optional<std::uint32_t> found,
                      std::uint32_t ask) {
    // Only an exact fit with both sides given asks for equality; otherwise each side is a maximum.
    const std::string key = "check." + std::string(side) + (exact ? ".exact" : ".max");
    add_clause(localized_message(key, {{"ask", ask}, {"found", *found}}),
               exact ? *found == ask : *found <= ask);
  };
  // Only a non-PDF report reaches add_side, so found always holds the decoded side.
  if (!pdf && target.width) add_side("width", report.width, *target.width);
  if (!pdf && target.height) add_side("height", report.height, *target.height);
  // A PDF has no decoded pixel size, so pixel limits become a note instead of clauses.
  if (pdf && (target.width || target.height))
    report.notes.push_back(localized_message("check.pdfPixels"));

  // Both counts round down but never show below 1, so a 500-byte file reads 1 KB either way.
  report.sizeCounts =
      localized_message("row.bothCounts", {{"binary", std::max<std::uint64_t>(1, size / 1024)},
                                           {"binaryBytes", std::uint32_t{1024}},
                                           {"decimal", std::max<std::uint64_t>(1, size / 1000)},
                                           {"decimalBytes", std::uint32_t{1000}}});
  if (target.minKb || target.maxKb) report.countVerdict = count_verdict(size, target);
  return report;
}

}  // namespace

Result<CheckReport> check_against_target(const std::filesystem::path& path, const Target& target) {
  // Uses the budget already in force on this thread, such as a batch's, or else a fresh one.
  return within_call_budget([&] { return check_in_budget(path, target); });
}

}  // namespace zorva

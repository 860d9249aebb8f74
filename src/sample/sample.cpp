/*
 * Hands out the JPEG bytes linked into the executable and writes them to disk for the page:
 * stage_sample turns the folder lookup into its "sample" subfolder, and stage_sample_file creates
 * that folder, writes the file, and returns its path as text. Each failing step returns a message
 * with its own prefix.
 */
#include "sample/sample.h"

#include <system_error>

#include "base/file_write.h"
#include "base/localized_message.h"
#include "base/unicode.h"

// Generated from zorva-sample.jpg at build time.
extern const unsigned char kSampleJpeg[];
// The array is declared without a bound, so sizeof cannot give its length; the count comes from
// this separate symbol.
extern const std::size_t kSampleJpeg_size;

namespace zorva {

std::span<const std::uint8_t> sample_jpeg() { return {kSampleJpeg, kSampleJpeg_size}; }

Result<std::string> stage_sample_file(const std::filesystem::path& sample_folder) {
  std::error_code error;
  std::filesystem::create_directories(sample_folder, error);
  if (error) return fail("sample folder: " + system_error_text(error).text);

  const std::filesystem::path file = sample_folder / "zorva-sample.jpg";
  const std::span<const std::uint8_t> bytes = sample_jpeg();
  error =
      replace_file_atomically(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  if (error) return fail("sample write: " + system_error_text(error).text);

  return path_text(file);
}

Result<std::string> stage_sample(const Result<std::filesystem::path>& local_folder) {
  // A failed lookup stops here, before any folder is created or written.
  if (!local_folder) return fail("cache folder: " + local_folder.error());
  return stage_sample_file(*local_folder / "sample");
}

}  // namespace zorva

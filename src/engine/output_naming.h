// Where compress outputs go and what they are called: beside the source or in the chosen folder,
// under the source's stem followed by "-zorva" or under a name given in Options.outputName, and
// numbered from 2 to 9,999 when a name is taken. A name never exceeds the file system's 255
// bytes: the stem or given name is cut at a character boundary so that the whole name, its
// number and extension included, fits. Nothing here writes; output_write.h does.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "rule/out_format.h"

namespace zorva {

// Numbered choices run from 2 to this number.
inline constexpr int kLastOutputNumber = 9999;

// The names one output may take, in the order they are tried: choice 1 is the first choice
// (stem-zorva.ext or name.ext), choices 2 … 9,999 the numbered ones (stem-zorva-n.ext, name-n.ext).
class OutputNames {
 public:
  // Named after the source: path is the source path, outDir the optional output folder (none or
  // empty: the source's own folder).
  static OutputNames by_default(std::string_view path, const std::optional<std::string>& outDir,
                                OutFormat format);
  // Named after `name`, which must already be clean (sanitize_output_name).
  static OutputNames named(std::string_view path, const std::optional<std::string>& outDir,
                           std::string_view name, OutFormat format);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path choice(int n) const;

  // Whether choice n may be written: nothing of any kind stands at that path (a path that cannot
  // be reached counts as free), and it is not the source file itself.
  bool is_free(int n) const;

  // The first free choice from `from` on, or none when every choice up to 9,999 is taken.
  std::optional<int> first_free(int from) const;

  // The error reported when every choice is taken.
  std::string all_taken_error() const;

 private:
  OutputNames(std::filesystem::path folder, std::string base, std::string_view marker,
              std::string_view extension, std::filesystem::path source);

  std::filesystem::path folder_;
  std::string base_;    // the source's stem or the given name: the part a long name loses
  std::string marker_;  // "-zorva" after a stem, nothing after a given name
  std::string extension_;
  std::filesystem::path source_;  // the source path, which a named output never replaces
};

// Checks the output folder a compress call names, before any file is read: none or "" means
// beside the sources; any other folder must be an absolute path, as a relative one would land in
// whatever folder the program was started from. Fails with "output folder: not an absolute
// path: " and the folder.
Result<void> check_output_folder(const std::optional<std::string>& outDir);

// The output folder joined with the default first choice (stem, "-zorva.", extension).
std::string default_output_path(std::string_view path, const std::optional<std::string>& outDir,
                                OutFormat format);

// The first free default name. When it and every numbered name up to 9,999 are taken this fails
// rather than hand back a name that a write would replace.
Result<std::string> unique_output_path(std::string_view path,
                                       const std::optional<std::string>& outDir, OutFormat format);

// The first free name made of `name` (already clean); the source itself counts as taken.
Result<std::string> named_output_path(std::string_view path,
                                      const std::optional<std::string>& outDir,
                                      std::string_view name, OutFormat format);

// The names of an output as a run chooses them: named after options' outputName when that is
// given and something usable is left of it once cleaned, otherwise after the source.
OutputNames choose_output_names(std::string_view path, const std::optional<std::string>& outDir,
                                const std::optional<std::string>& outputName, OutFormat format);

// `text` made usable as a file name: characters a file name cannot hold mapped to "-", white
// space and dots trimmed from both ends, cut to 100 characters; none when nothing is left.
std::optional<std::string> sanitize_output_name(std::string_view text);

// Whether `c` is a control character (C0, DEL, C1) or a bidirectional control (U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069), which hide or reorder how a name is shown; neither a typed name
// nor one made from a source's name keeps them.
bool is_name_control(char32_t c);

// "-" for the name controls and for " * / : < > ? \ |, which file names cannot hold on every
// system; any other character unchanged.
char32_t map_name_char(char32_t c);

}  // namespace zorva

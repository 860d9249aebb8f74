// The record of a folder check, kept as a CSV file that opens in a spreadsheet or printed from
// the page. The page builds the table (header, one row per file, a total row, all texts); this
// writes it or hands the page to the print dialog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zorva {

// Rows of cells; rows may differ in length and are written as they are.
using RecordCells = std::vector<std::vector<std::string>>;

// One cell made safe for a spreadsheet and for CSV: a cell that a spreadsheet would run as a
// formula (it starts with TAB, CR, +, -, = or @ and is not a number) gets a leading apostrophe;
// a cell holding a comma, a double quote, CR or LF is quoted with its quotes doubled.
std::string escape_csv_cell(std::string_view cell);

// The UTF-8 CSV text: the byte-order mark, then each row's escaped cells joined by "," and
// ended by CR LF.
std::string write_record_csv(const RecordCells& cells);

// Writes the CSV text of `cells` to `path` in one operation, creating the file or replacing its
// content. Fails with the localized message "record.saveFailed" {error: the system's text}.
// The folder is not created: the save dialog gave a path in an existing one.
Result<void> save_record_file(const std::string& path, const RecordCells& cells);

// What printing needs of the shell.
class PrintService {
 public:
  virtual ~PrintService() = default;
  // The window whose web view made the call; the shell's error text when it came from elsewhere.
  virtual Result<std::string> calling_window() = 0;
  // Hands the request to print the current page of `window`'s web view to that web view, which
  // opens its own print dialog; the shell's error text when it cannot.
  virtual Result<void> print_page(const std::string& window) = 0;
};

// Prints the page of the web view that asked: succeeds once the request is handed over, whatever
// the user then does in the dialog; fails with the shell's text unchanged.
Result<void> print_record(PrintService& shell);

}  // namespace zorva

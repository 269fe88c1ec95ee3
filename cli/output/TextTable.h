#pragma once

#include <string>
#include <string_view>
#include <vector>

// Rows of cells as columns padded to their widest cell, two spaces apart; the last column is
// not padded and no line ends in a space. One line per row.
std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows);

// A field as RFC 4180 writes it: quoted when it holds a comma, quote or line break. A field
// that a spreadsheet would take for a formula (=, +, -, @, tab or CR first) gets a leading
// "'", as spreadsheet programs expect, so a device's text cannot run a command.
std::string CsvField(const std::string& given);

// The words of text (apart by spaces or line ends) filled into lines of at most 79 columns,
// the first going on from column, each further one indented by indent spaces. No final line
// end. Counts bytes: meant for the program's own texts.
std::string WrappedWords(std::string_view text, size_t column, size_t indent);

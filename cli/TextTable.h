#pragma once

#include <string>
#include <vector>

// Rows of cells as columns padded to their widest cell, two spaces apart; the last column is
// not padded and no line ends in a space. One line per row.
std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows);

// A field as RFC 4180 writes it: quoted when it holds a comma, quote or line break. A field
// that a spreadsheet would take for a formula (=, +, -, @, tab or CR first) gets a leading
// "'", as spreadsheet programs expect, so a device's text cannot run a command.
std::string CsvField(const std::string& given);

// The SAN report as flat tables: titled sections of comma-separated rows,
// each with its header row, to the file or, when the file cannot be opened
// or no name is given, to standard output.
#pragma once
#include <string>
#include <string_view>

#include "report/Records.h"

namespace report {

void WriteFlatTableReport(const std::string& path);

// The tables of an already collected chain.
void WriteFlatTables(const HostChain& chain, int32_t hostCount, const std::string& path);

// Whether a value is written with a leading "'" inside its quotes: one that
// begins with "=", "+", "-", "@", a tab or a carriage return, which a
// spreadsheet would run as a formula (a plain number such as "-1" stays as
// it is).
bool FormulaGuarded(std::string_view value);

}  // namespace report

// Opening a set of seven files as the commands do: the directory a name stands for, the wait for
// a conversion into it and the lock's warnings told as they come.
#pragma once

#include <iosfwd>
#include <string>

#include "engine/conversion/set_diff.h"
#include "engine/io/error.h"
#include "engine/set/set_reader.h"

namespace halvic::cli {

// The directory of the set that `named` names: one of the seven files stands for the directory
// that holds it.
std::string SetDirectory(const std::string& named);

// Opens the set in `dir`, telling on `err` that it waits for a conversion into it and the lock's
// warnings; waits at most `waitSeconds` when that is not negative. Returns false with the fault
// in `error`.
bool OpenSet(const std::string& dir, COutputSetReader& reader, std::ostream& err, CError& error,
             int waitSeconds = -1);

// As OpenSet, but a directory that holds none of the seven files (or is missing) is an empty set,
// made in `empty`: what a first conversion into it replaces.
bool OpenSetOrEmpty(const std::string& dir, CConvertedSet& empty, COutputSetReader& reader,
                    std::ostream& err, CError& error, int waitSeconds = -1);

}  // namespace halvic::cli

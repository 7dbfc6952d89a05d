#include "cli/set_opening.h"

#include <ostream>
#include <vector>

#include "engine/io/directory.h"
#include "engine/set/output_set.h"

namespace halvic::cli {

std::string SetDirectory(const std::string& named) {
    std::string::size_type slash = named.find_last_of(kPathSeparators);
    std::string base = slash == std::string::npos ? named : named.substr(slash + 1);
    // Whatever stands at one of the seven names but a directory: the set's reading then says
    // what it is when it is not a regular file, instead of anything opening it.
    const EFileKind kind = StatusOf(named).m_kind;
    for (std::size_t i = 0; i < kOutputCount; ++i) {
        if (base == OutputFileName(i) && kind != EFileKind::kMissing &&
            kind != EFileKind::kDirectory)
            return slash == std::string::npos ? "" : named.substr(0, slash == 0 ? 1 : slash);
    }
    return named;
}

bool OpenSet(const std::string& dir, COutputSetReader& reader, std::ostream& err, CError& error,
             int waitSeconds) {
    std::vector<CError> notes;
    bool opened = reader.Open(
        dir, [&err, &dir] { err << "halvic: " << WaitingMessage(dir) << std::endl; }, error, notes,
        waitSeconds);
    for (const CError& note : notes)
        err << "halvic: warning: " << note.Message() << '\n';
    return opened;
}

bool OpenSetOrEmpty(const std::string& dir, CConvertedSet& empty, COutputSetReader& reader,
                    std::ostream& err, CError& error, int waitSeconds) {
    bool none = true;
    for (std::size_t i = 0; i < kOutputCount; ++i)
        none = none && StatusOf(JoinPath(dir, OutputFileName(i))).m_kind == EFileKind::kMissing;
    if (!none) return OpenSet(dir, reader, err, error, waitSeconds);
    empty.MakeEmpty();
    return empty.Open(reader, dir, error);
}

}  // namespace halvic::cli

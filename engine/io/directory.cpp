// What the names in directories do alike on every system.
#include "engine/io/directory.h"

#include <cstring>

namespace halvic {

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    // One the directory ends with is not doubled.
    if (std::strchr(kPathSeparators, dir.back()) != nullptr) return dir + name;
    std::string::size_type last = dir.find_last_of(kPathSeparators);
    return dir + (last != std::string::npos && dir[last] == '/' ? '/' : kPathSeparator) + name;
}

}  // namespace halvic

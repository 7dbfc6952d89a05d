#include <system_error>

#include "engine/io/licence.h"

namespace halvic {

std::filesystem::path RunningProgram() {
    // Linux names the program's file with its links resolved: the folder it was installed in.
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

}  // namespace halvic

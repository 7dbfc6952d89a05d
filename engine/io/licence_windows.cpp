#include <windows.h>

#include <string>

#include "engine/io/licence.h"

namespace halvic {

// Asks Windows for the program's path, doubling the buffer from MAX_PATH until it fits.
std::filesystem::path RunningProgram() {
    // Long paths: grow the buffer until the name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A length equal to the buffer's size means the name was cut off: 260, then 520 and so on,
        // up to 32768.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

}  // namespace halvic

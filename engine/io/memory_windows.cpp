#include "engine/io/memory.h"

namespace halvic {

// Large pages on Windows are locked in memory and need a privilege that users do not hold: the
// heap keeps its pages.
void UseLargePages() {}

}  // namespace halvic

/*
 * Gives the POSIX shell as the one this build's users type into.
 */
#include "engine/core/shell_argument.h"

namespace tolzeb {

Shell platformShell() { return Shell::posix; }

}  // namespace tolzeb

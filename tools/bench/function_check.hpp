// The subpoints of the placement tile that this machine's C library float
// functions would send to another box or subbox than the project's correctly
// rounded ones, and how often the library's values differ from those.
#pragma once

namespace bench {

void function_check_report();

}  // namespace bench

// The elementary functions against double precision, and the subpoints of the
// placement tile that they send to another box or subbox than the standard
// library's functions do.
#pragma once

namespace bench {

void function_check_report();

}  // namespace bench

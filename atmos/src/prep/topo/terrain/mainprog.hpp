// The terrain generator: runs the steps of a terrain run in order and ends
// the run itself; it never returns.
#pragma once

namespace prep {

[[noreturn]] void mainprog();

}  // namespace prep

// A whole run on the generated 4-tile case: the real program's time and peak
// resident memory, and the phase times of the same run made step by step
// in this process.
#pragma once

namespace bench {

// Writes the case and runs the program on it (twice: the first run may still
// read tiles from the disk). Called first thing, while this process is small:
// a child's peak resident memory counts the memory of its parent at the fork.
void whole_run_program();

// The phase times of the same run made step by step here, and the report.
void whole_run_report();

}  // namespace bench

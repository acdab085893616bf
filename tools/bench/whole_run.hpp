// A whole run on the generated 4-tile case: the real program's time and peak
// resident memory, and the phase times of the same run made step by step
// in this process.
#pragma once

namespace bench {

void whole_run_report();

}  // namespace bench

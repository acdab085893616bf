#include "prep/topo/terrain/mainprog.hpp"

#include "prep/util/run_end.hpp"

namespace prep {

void mainprog() {
  // The terrain generator's steps are not built yet: the run ends after the
  // configuration read.
  stop();
}

}  // namespace prep

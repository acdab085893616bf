// Program entry: reads no argument and no environment variable; runs the
// configuration reader, refuses a grid the program cannot run, then runs the
// terrain generator, which ends the run.
#include "prep/topo/grid_check.hpp"
#include "prep/topo/terrain/mainprog.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"

int main() {
  return prep::run_program([] {
    prep::zov_commons();
    prep::check_grid();
    prep::mainprog();
  });
}

/*
 * Runs the built program as a child process on a generated case, then makes the same run phase by
 * phase inside this process and prints times, memory peaks and whether both gave the same bytes.
 * whole_run_program has to come before whole_run_report, since it leaves the child's result in a
 * function-local static that the report reads. Both runs write into the same case directory, so
 * the report takes its digests of the child's output before the in-process run replaces the files.
 */
#include "whole_run.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "casegen/gridded_mask.hpp"
#include "heap_count.hpp"
#include "prep/topo/geometry.hpp"
#include "prep/topo/seamask/get_sea.hpp"
#include "prep/topo/seamask/get_sea3.hpp"
#include "prep/topo/terrain/box_heights.hpp"
#include "prep/topo/terrain/mainprog.hpp"
#include "prep/topo/terrain/placement.hpp"
#include "prep/topo/terrain/result_files.hpp"
#include "prep/topo/terrain/roughness.hpp"
#include "prep/topo/terrain/statistics.hpp"
#include "prep/topo/terrain/subbox_field.hpp"
#include "prep/topo/terrain/tiles.hpp"
#include "prep/util/elementary.hpp"
#include "prep/util/log.hpp"
#include "prep/util/record_file.hpp"
#include "prep/util/run_end.hpp"
#include "prep/util/zcommons.hpp"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

fs::path case_dir() {
  return data_dir() / "whole_run";
}

// Can be repeated: the configuration is written anew each time, while tile links and a mask file
// already there are kept. A change to the mask generator therefore shows only once the old mask
// file is deleted.
void make_case() {
  const casegen::Settings s = whole_run_settings();
  const fs::path dir = case_dir();
  casegen::write_configuration(dir, s);
  const fs::path tiles = dir / "tiles";
  fs::create_directories(tiles);
  for (const casegen::TileId& id : casegen::covering_tiles(s.grid)) {
    const fs::path link = tiles / casegen::tile_name(id);
    // The target is made absolute because a relative one would be resolved from the tiles
    // directory, not from the working directory. create_symlink fails on a name that exists, hence
    // the test.
    if (!fs::exists(link)) fs::create_symlink(fs::absolute(full_tile(id)), link);
  }
  if (!fs::exists(dir / casegen::gridded_mask_set(s.seares).file)) {
    casegen::write_gridded_mask(dir, s.seares);
  }
}

// The status stays -1 for a run that has not been made and is also -1 for a child ended by a
// signal; otherwise it is the exit code.
struct ChildRun {
  int status = -1;
  double seconds = 0;
  long maxrss_kib = 0;
  std::string log;
};

// The program as built, in the case directory; its log goes to a file.
ChildRun run_program_in(const fs::path& case_dir) {
  // Absolute, as the child changes its working directory before it opens
  // the log.
  const fs::path dir = fs::absolute(case_dir);
  const fs::path out = dir / "bench.log";
  ChildRun r;
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  // The child leaves through _exit, so the parent's exit handlers and static destructors do not
  // run a second time. Code 126 means that the directory or a stream could not be set up, 127 that
  // the program could not be started.
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) ::_exit(126);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
    ::execl(RARERED_EXE, RARERED_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // wait4 gives the usage of this one child. getrusage for all children would give the largest
  // peak so far, so an earlier run could hide the later one.
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  // Covers the fork, the program start and its exit as well as its work.
  r.seconds = seconds_since(t0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.maxrss_kib = ru.ru_maxrss;
  r.log = read_bytes(out);
  return r;
}

}  // namespace

namespace {

struct Phase {
  const char* name;
  double seconds = 0;
};

// The driver's steps, made one by one through the units' own entry points,
// so that each phase can be timed. The log and the result files must equal
// those of the program (checked by the caller).
struct Replica {
  std::vector<Phase> phases;
  // The two parts of the tile loop, summed over the tiles that were loaded.
  double read_seconds = 0, place_seconds = 0;
  int tiles = 0;
  std::string log;

  // Runs the body at once and appends its time, so the phases stand in the order of the calls. The
  // name is kept as a pointer and must outlive the entry; string literals do.
  template <class F>
  void phase(const char* name, F&& body) {
    const auto t0 = Clock::now();
    body();
    phases.push_back({name, seconds_since(t0)});
  }

  // Has to run with the case directory as working directory, as the program does. The arrays are
  // declared outside the phases because later phases use what earlier ones fill. Each release sits
  // inside a phase, so its cost is timed and the peak of live arrays depends on where it stands.
  void run() {
    using namespace prep;
    // From here to log_capture(nullptr) the log goes into this object's member, so the object must
    // stay in place until then.
    prep::log_capture(&log);
    reset_shared_records();
    zov_commons();

    Array<std::int32_t> khli, khhi, ioffw, ioffe;
    CompactIndex ci;
    GridWindow win;
    TileTable table;
    Array<std::int16_t> iht;
    Array<float> hbm2;
    BoxSums sums;
    SourceHistograms hist;
    Array<std::int32_t> isorc;
    Array<float> glat, glon, hgtk, smk, agtk, hgt, sm;
    MaskBuilder mask;
    RoughnessConstants rc{};
    ObstacleCounts counts;
    RoughnessFields fields;
    RecordFile zeff;
    // A reference, not a copy: what is written to grid_const later, such as ctph0 and stph0 below,
    // is seen through g too.
    const GridConst& g = grid_const;

    phase("set-up (steps 1-10)", [&] {
      khli.acquire(g.jm);
      khhi.acquire(g.jm);
      ioffw.acquire(g.jm);
      ioffe.acquire(g.jm);
      zov_commons();
      log_print({"back from zov_commons", surface.seares});
      const float tph0 = model_grids.tph0d * kDtr;
      grid_const.ctph0 = prep::cos32(tph0);
      grid_const.stph0 = prep::sin32(tph0);
      ci = CompactIndex::make(g.im, g.imjm);
      const ModelGrids& m = model_grids;
      corners(g.im, g.jm, g.imjm, m.tph0d, m.tlm0d, m.dlmd, m.dphd, win.apmn, win.almn, win.apmx,
              win.almx);
      // The log is compared with the program's by digest, so one changed character or a line out
      // of order makes the report say DIFFERENT FROM.
      log_print({"ZOV grid window:"});
      log_print({"   Northwest =", win.apmx, win.almn});
      log_print({"   Southeast =", win.apmn, win.almx});
      log_print({""});
      build_tile_table(win, table, iht);
      log_print({"wbd, sbd ", model_grids.wbd, model_grids.sbd});
      boundary_frame(g.im, g.jm, g.imjm, khli, khhi, hbm2);
      create_box_arrays(g.imjm, sums);
    });
    phase("tile loop (steps 11-12)", [&] {
      CurrentTile tile;
      for (std::int32_t n = 1; n <= table.ntiles; ++n) {
        const auto t0 = Clock::now();
        // A tile that is not loaded adds to neither sum nor to the count, but its time is still
        // part of the phase. Reading plus placement can thus be less than the phase time.
        if (!load_tile(table, n, win, surface.topo_in.view(), iht, tile)) continue;
        const auto t1 = Clock::now();
        place_tile(iht, tile, win, sums);
        read_seconds += std::chrono::duration<double>(t1 - t0).count();
        place_seconds += seconds_since(t1);
        ++tiles;
      }
      release_tile_arrays(table, iht);
    });
    phase("statistics, geography, box heights (13-17)", [&] {
      log_print({"done reading data?"});
      log_print({"nssbsp= ", std::int32_t{17}});
      log_print({"imjm= ", g.imjm});
      source_statistics(sums, g.imjm, isorc, hist);
      generator_geography(glat, glon);
      quadrant_means(sums);
      box_height_loop(sums, hbm2, ci, init_diag.sigma, hgtk, smk);
    });
    phase("mask (18-20)", [&] {
      mask = mask_builder_for(surface.seares);
      if (mask.kind == MaskBuilder::Kind::gridded_file) {
        get_sea(smk, mask.idim, mask.jdim);
      } else {
        get_sea3(smk);
      }
      boundary_frame_mask_rule(ci, hbm2, init_diag.sigma, smk);
      log_print({"sea mask  "});
    });
    phase("mean heights, valleys, subbox field (21-23)", [&] {
      mean_box_height(sums, agtk);
      // hsb and ndb end here, so subbox_height_field below has to do without them; hssb and ndsb
      // live on into the roughness phase.
      sums.hsb.release();
      sums.ndb.release();
      valley_test(agtk, smk, ci, hgtk);
      subbox_height_field(sums, glat, glon);
      glat.release();
      glon.release();
    });
    phase("roughness and obstacle report (24-27)", [&] {
      rc = roughness_constants();
      obstacle_report_setup(counts);
      effective_roughness(sums.hssb, hbm2, isorc, smk, ci, rc, counts, fields);
      isorc.release();
      hbm2.release();
      obstacle_report(counts);
      sums.hssb.release();
      sums.ndsb.release();
    });
    phase("result files, clean-up (28-31)", [&] {
      write_roughness_file(fields.z0eff, zeff);
      fields.z0eff.release();
      fields.zha.release();
      fields.zas.release();
      convert_and_sample(hgtk, smk, hgt, sm);
      smk.release();
      hgtk.release();
      elevated_water_cleanup(hgt, sm, ioffw, ioffe);
      write_terrain_file(hgt, sm, surface.topo_out.view());
      hgt.release();
      sm.release();
      // Closed before the run returns, as the report then reads ZEFF back.
      zeff.close();
    });
    prep::log_capture(nullptr);
  }
};

// Holds the child's result between the two public functions. Read before whole_run_program, it
// gives status -1 and an empty log.
ChildRun& program_run() {
  static ChildRun run;
  return run;
}

}  // namespace

void whole_run_program() {
  make_case();
  run_program_in(case_dir());
  program_run() = run_program_in(case_dir());
}

void whole_run_report() {
  const fs::path dir = case_dir();
  const casegen::Settings s = whole_run_settings();
  const ChildRun& child = program_run();
  const std::uint64_t log_digest = fnv1a(child.log);
  const std::uint64_t zeff_digest = fnv1a(read_bytes(dir / "ZEFF"));
  const std::uint64_t topo_digest = fnv1a(read_bytes(dir / s.topo_out));

  Replica rep;
  // Peaks are reset and the live bytes noted just before the run, so that what this process
  // already holds can be subtracted below.
  reset_heap_peaks();
  const HeapCount before = heap_count();
  in_directory(dir, [&] { rep.run(); });
  const HeapCount after = heap_count();
  const bool same = fnv1a(rep.log) == log_digest &&
                    fnv1a(read_bytes(dir / "ZEFF")) == zeff_digest &&
                    fnv1a(read_bytes(dir / s.topo_out)) == topo_digest;

  double total = 0;
  for (const Phase& p : rep.phases) total += p.seconds;
  const double mib = 1024.0 * 1024.0;
  std::printf("\nWhole run: %d x %d grid, %.2f degree steps, centre %.1f N %.1f E, %d tiles\n",
              s.grid.im, s.grid.jm, s.grid.dlmd, s.grid.tph0d, s.grid.tlm0d, rep.tiles);
  std::printf("  program: exit %d, %.3f s, peak resident %.1f MiB\n", child.status, child.seconds,
              static_cast<double>(child.maxrss_kib) / 1024.0);
  std::printf("  digests: log %016llx ZEFF %016llx terrain %016llx\n",
              static_cast<unsigned long long>(log_digest),
              static_cast<unsigned long long>(zeff_digest),
              static_cast<unsigned long long>(topo_digest));
  std::printf("  step by step in this process (%s the program's log and files):\n",
              same ? "same as" : "DIFFERENT FROM");
  for (const Phase& p : rep.phases) {
    std::printf("    %-46s %8.3f s %5.1f %%\n", p.name, p.seconds, 100.0 * p.seconds / total);
  }
  std::printf("    %-46s %8.3f s\n", "total", total);
  std::printf("    tile loop: reading %.3f s, placement %.3f s over %d tiles\n", rep.read_seconds,
              rep.place_seconds, rep.tiles);
  // Peak less what was live before: 40 MiB live at the start and a peak of 340 MiB give 300 MiB
  // for the run.
  const double arrays = static_cast<double>(after.array_peak - before.array_live) / mib;
  const double heap = static_cast<double>(after.peak - before.live) / mib;
  const double rss = static_cast<double>(child.maxrss_kib) / 1024.0;
  // The last figure subtracts arrays counted in this process from the resident peak of the child.
  // It means something only while both make the same run, which the digests check.
  std::printf(
      "  arrays alive at once at most %.1f MiB (all heap %.1f MiB); program peak resident "
      "%.1f MiB = arrays + %.1f MiB\n",
      arrays, heap, rss, rss - arrays);
}

}  // namespace bench

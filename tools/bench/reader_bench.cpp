// Tile reading: MB/s of tile text read into the height buffer from the page
// cache, for the common form and the general form, and the ceiling of plain
// block reads of the same file through a buffer of the reader's size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_data.hpp"
#include "prep/topo/terrain/tiles.hpp"
#include "prep/util/run_end.hpp"

namespace bench {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

std::vector<std::int16_t>& heights() {
  static std::vector<std::int16_t> h(std::size_t{6001} * 6001);
  return h;
}

void read_tile(benchmark::State& state, const fs::path& path, int rows) {
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  std::int16_t* out = heights().data();
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("cannot open the tile");
      return;
    }
    try {
      prep::read_tile_text(f, path.string(), 6001, rows, out);
    } catch (const prep::RunEnd& e) {
      std::fclose(f);
      state.SkipWithError(e.report.c_str());
      return;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(out[12345]);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ReadTileCommonForm(benchmark::State& state) {
  read_tile(state, full_tile(kPlacementTile), 6001);
}

void BM_ReadTileGeneralForm(benchmark::State& state) {
  read_tile(state, general_tile(kPlacementTile, 1000), 1000);
}

// std::fread of 1 MiB blocks: the ceiling of a reader that goes through the
// C library's stream.
void BM_FreadCeiling(benchmark::State& state) {
  const fs::path path = full_tile(kPlacementTile);
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    std::size_t got = 0;
    while ((got = std::fread(block.get(), 1, kBlock, f)) > 0) benchmark::DoNotOptimize(block[0]);
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// read(2) of 1 MiB blocks: the copy out of the page cache alone.
void BM_ReadSyscallCeiling(benchmark::State& state) {
  const fs::path path = full_tile(kPlacementTile);
  const auto bytes = static_cast<std::int64_t>(fs::file_size(path));
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (auto _ : state) {
    const int fd = ::open(path.string().c_str(), O_RDONLY);
    ssize_t got = 0;
    while ((got = ::read(fd, block.get(), kBlock)) > 0) benchmark::DoNotOptimize(block[0]);
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_ReadTileCommonForm)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ReadTileGeneralForm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FreadCeiling)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadSyscallCeiling)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace bench

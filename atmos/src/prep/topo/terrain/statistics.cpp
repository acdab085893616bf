// Source-data statistics: marks every box that received a subpoint and logs
// how the subpoints are spread over boxes, quadrants and subboxes.
#include "prep/topo/terrain/statistics.hpp"

#include <array>
#include <cstdint>

#include "prep/util/log.hpp"

namespace prep {
namespace {

constexpr std::int32_t kBins = 102;        // counts 0..100, then one bin for 101 and more
constexpr std::int32_t kFillClasses = 17;  // 0 to 16 filled subboxes

// Histogram bin of a count n >= 0: n + 1, at most 102.
inline std::int32_t bin_of(std::int32_t n) {
  return n > kBins - 2 ? kBins : n + 1;
}

std::int32_t column_sum(const Array<std::int32_t>& h) {
  std::int32_t s = 0;
  for (std::int32_t b = 1; b <= kBins; ++b) s += h(b);
  return s;
}

}  // namespace

void source_statistics(const BoxSums& sums, std::int32_t imjm, Array<std::int32_t>& isorc,
                       SourceHistograms& hist) {
  hist.nsdb.acquire(kBins);
  hist.nspb.acquire(kBins);
  hist.nssdb.acquire(kBins);
  // Boxes by their number of filled subboxes. No subbox is ever marked
  // filled, so every box counts in the first class.
  std::array<std::int32_t, kFillClasses> nssdbf{};
  isorc.acquire(imjm);

  for (std::int32_t k = 1; k <= imjm; ++k) {
    for (std::int32_t m = 1; m <= 4; ++m) {
      const std::int32_t n = sums.ndb(k, m);
      if (n > 0) isorc(k) = 1;
      hist.nsdb(bin_of(n)) += 1;
      // No land subpoints are counted: every quadrant has 0 of them.
      hist.nspb(1) += 1;
    }
    for (std::int32_t jssb = 1; jssb <= 4; ++jssb) {
      for (std::int32_t issb = 1; issb <= 4; ++issb) {
        hist.nssdb(bin_of(sums.ndsb(issb, jssb, k))) += 1;
      }
    }
    isorc(k) = 2 * isorc(k);
    nssdbf[0] += 1;
  }

  static const LogLayout kBlank("\" \"");
  static const LogLayout kFilled("\" boxes with\" I8 \" subboxes filled:\" I10");
  static const LogLayout kTotalBoxes("\"           \" 8X \"     total boxes:\" I10");
  static const LogLayout kCounts("\" topo,land,subboxes with \" A1 I3 \" points:\" 3I8");
  static const LogLayout kCountTotals("\" topo,land,subboxes      \" 1X 3X \" totals:\" 3I8");

  log_write(kBlank);
  std::int32_t boxes = 0;
  for (std::int32_t n = 0; n < kFillClasses; ++n) {
    log_write(kFilled, {n, nssdbf[n]});
    boxes += nssdbf[n];
  }
  log_write(kTotalBoxes, {boxes});
  log_write(kBlank);
  for (std::int32_t b = 1; b <= kBins; ++b) {
    // The last bin holds every count above 100 and reads ">100".
    const bool over = b == kBins;
    log_write(kCounts, {over ? ">" : " ", over ? kBins - 2 : b - 1, hist.nsdb(b), hist.nspb(b),
                        hist.nssdb(b)});
  }
  log_write(kCountTotals, {column_sum(hist.nsdb), column_sum(hist.nspb), column_sum(hist.nssdb)});
  log_write(kBlank);
}

}  // namespace prep

// check_functions: checks the project's float functions against correctly
// rounded references (MPFR, directly or behind a double reference with its
// own rounding test): every float argument of sin, cos, tan, asin, acos, exp
// and log, 10^9 generated pairs of atan2, and the vector forms against the
// scalar functions. Prints per function the arguments checked, the
// mismatches, the flag faults, how many arguments MPFR decided and the time;
// the first faults found; and the arguments whose exact value lies closest
// to a rounding edge (hard cases for the tests). Exit status 0 when nothing
// was wrong.
//
//   check_functions [--function NAME] [--threads N] [--pairs N] [--quick]
//
// NAME: sin, cos, tan, asin, acos, exp, log, atan2 or all (the default; the
// option may be repeated). --threads: default all hardware threads. --pairs:
// atan2 pairs, default 10^9. --quick: every 4099th float and 10^7 pairs,
// for a run of seconds.
#include <mpfr.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "checks.hpp"
#include "float_env.hpp"
#include "reference.hpp"

namespace check {
namespace {

constexpr std::uint64_t kFullPairs = 1000000000;
constexpr std::uint64_t kQuickPairs = 10000000;
constexpr const char* kAtan2 = "atan2";
constexpr int kNameWidth = 28;  // of the report's first column

// An empty function list selects everything, and a thread count of 0 means that none was given;
// parse replaces the 0.
struct Options {
  std::vector<std::string> functions;
  Settings settings{0, false, 0};
  bool pairs_given = false;
};

// Exits with 2, which keeps a wrong command line apart from status 1 for faults found. A null
// problem, as --help passes, prints the usage text alone.
[[noreturn]] void usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "check_functions: %s\n", problem);
  std::fprintf(stderr,
               "usage: check_functions [--function sin|cos|tan|asin|acos|exp|log|atan2|all]...\n"
               "                       [--threads N] [--pairs N] [--quick]\n");
  std::exit(2);
}

// atan2 takes two arguments and is tested apart from the kOneArgument table. A function added to
// that table is accepted here by itself, but the usage text lists the names by hand.
bool known_function(const std::string& name) {
  if (name == kAtan2) return true;
  for (const OneArgument& f : kOneArgument) {
    if (name == f.name) return true;
  }
  return false;
}

std::uint64_t parse_count(const char* text, const char* option) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // No digits leave end at the start of the text, and trailing characters leave it before the
  // terminator, so "12x" is refused. Refusing 0 keeps that value free as the mark for a thread
  // count not given.
  if (end == text || *end != '\0' || v == 0) {
    usage((std::string(option) + " needs a positive whole number").c_str());
  }
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i onto the value, so the loop's own increment then goes on to the next option. It must
    // be called once per option that takes a value.
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage((a + " needs a value").c_str());
      return argv[++i];
    };
    if (a == "--function") {
      const std::string name = value();
      if (name != "all" && !known_function(name)) usage(("unknown function " + name).c_str());
      o.functions.push_back(name);
    } else if (a == "--threads") {
      o.settings.threads = static_cast<unsigned>(parse_count(value(), "--threads"));
    } else if (a == "--pairs") {
      o.settings.pairs = parse_count(value(), "--pairs");
      o.pairs_given = true;
    } else if (a == "--quick") {
      o.settings.quick = true;
    } else if (a == "--help" || a == "-h") {
      usage(nullptr);
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  // hardware_concurrency may return 0 when the number is not known; the run then uses one thread.
  if (o.settings.threads == 0)
    o.settings.threads = std::max(1u, std::thread::hardware_concurrency());
  // Decided after all options are read, so their order does not matter: --pairs 500 --quick and
  // --quick --pairs 500 both check 500 pairs.
  if (!o.pairs_given) o.settings.pairs = o.settings.quick ? kQuickPairs : kFullPairs;
  return o;
}

bool selected(const Options& o, const char* name) {
  if (o.functions.empty()) return true;
  for (const std::string& f : o.functions) {
    if (f == "all" || f == name) return true;
  }
  return false;
}

// A float as a hex literal and its bits: "0x1.921fb6p+1 [0x40490fdb]".
std::string show(float f) {
  char b[64];
  // Libraries differ in how they print a NaN's sign, so the word is fixed and the bits carry sign
  // and payload.
  if (std::isnan(f)) {
    std::snprintf(b, sizeof b, "nan [0x%08x]", std::bit_cast<std::uint32_t>(f));
  } else {
    // %a writes the value exactly, and the widening to double loses nothing, so the text can be
    // used as a literal in a test.
    std::snprintf(b, sizeof b, "%a [0x%08x]", static_cast<double>(f),
                  std::bit_cast<std::uint32_t>(f));
  }
  return b;
}

// Joins the names in table order: kInvalid with kOverflow gives "invalid, overflow". Bits without
// an entry in the table are dropped, and no known bit gives "none".
std::string flag_names(unsigned flags) {
  static constexpr struct {
    unsigned bit;
    const char* name;
  } kNames[] = {{kInvalid, "invalid"},
                {kDivideByZero, "divide-by-zero"},
                {kOverflow, "overflow"},
                {kUnderflow, "underflow"}};
  std::string s;
  for (const auto& n : kNames) {
    if ((flags & n.bit) == 0) continue;
    if (!s.empty()) s += ", ";
    s += n.name;
  }
  return s.empty() ? "none" : s;
}

const char* mode_name(FloatMode m) {
  return m == FloatMode::program ? "flush-to-zero" : "IEEE";
}

// "sin(0x1p+0 [0x3f800000])" or "atan2(y, x)" with the function's short name.
std::string call_text(const std::string& function, bool pairs, float y, float x) {
  // Keeps the name up to its first space. Without a space, find returns npos and substr takes the
  // whole name.
  std::string s = function.substr(0, function.find(' ')) + "(" + show(y);
  if (pairs) s += ", " + show(x);
  return s + ")";
}

// Indexed like Tally::value_cases, so the order must follow the miss kinds. A kind added without a
// name here would still compile and leave a null pointer.
constexpr const char* kMissNames[kMissKinds] = {"flush", "special", "rounding", "other"};

// The kind is printed for value mismatches only. A null form means a plain scalar call; with a
// form, the scalar function's result is shown beside the one that differed.
void print_fault(const Report& r, const Fault& f, const char* kind = "") {
  const std::string call = call_text(r.name, r.pairs, f.y, f.x);
  const std::string form = f.form != nullptr ? std::string(f.form) + ", " : std::string();
  switch (f.kind) {
    case Fault::Kind::value:
      std::printf("  mismatch   %-9s %s (%s%s): expected %s, got %s", kind, call.c_str(),
                  form.c_str(), mode_name(f.mode), show(f.expected).c_str(), show(f.got).c_str());
      if (f.form != nullptr) std::printf(", scalar %s", show(f.scalar).c_str());
      std::printf("\n");
      break;
    case Fault::Kind::flags: {
      std::string expected = flag_names(f.required);
      // Splits the allowed flags into those that must be raised and those that merely may be:
      // overflow required, with overflow and underflow allowed, reads "overflow (may raise
      // underflow)".
      if ((f.allowed & ~f.required) != 0) {
        expected += " (may raise " + flag_names(f.allowed & ~f.required) + ")";
      }
      // Flags are raised by a call as a whole, so for a form the text tells whether the argument
      // was alone in the call or shared it.
      std::printf("  flags      %s (%s%s%s): raised %s, expected %s\n", call.c_str(), form.c_str(),
                  mode_name(f.mode),
                  f.form == nullptr ? ""
                  : f.alone         ? ", alone in a call"
                                    : ", its call",
                  flag_names(f.raised).c_str(), expected.c_str());
      break;
    }
    case Fault::Kind::reference:
      std::printf(
          "  reference  %s: the C library's double value is off by more than 2^%g"
          " (MPFR gives %s)\n",
          call.c_str(), std::log2(kReferenceBound), show(f.expected).c_str());
      break;
  }
}

const char* edge_name(Edge e) {
  switch (e) {
    case Edge::flush:
      return "the flush edge";
    case Edge::overflow:
      return "the overflow edge";
    default:
      return "a midpoint";
  }
}

template <class Cases>
void print_hard_cases(const Report& r, const char* label, const Cases& cases) {
  for (int i = 0; i < cases.size(); ++i) {
    const HardCase& h = cases[i];
    // The distance is held in ulp and printed twice: 2^-26 ulp shows as 0.25 units of 2^-24 ulp
    // and as 2^-26.00 ulp.
    std::printf("  %-10s %s = %s: %.6g units of 2^-24 ulp (2^%.2f ulp) from %s\n", label,
                call_text(r.name, r.pairs, h.y, h.x).c_str(), show(h.value).c_str(),
                h.distance.units * 0x1p24, std::log2(h.distance.units), edge_name(h.distance.edge));
  }
}

void print_report(const Report& r) {
  if (r.missing != nullptr) {
    std::printf("%-*s not run: %s\n", kNameWidth, r.name.c_str(), r.missing);
    // Flushed after each report, so progress can be followed even when the output goes to a file
    // or pipe.
    std::fflush(stdout);
    return;
  }
  const Tally& t = r.tally;
  std::printf("%-*s %12llu %11llu %11llu %10llu %9.1f s\n", kNameWidth, r.name.c_str(),
              static_cast<unsigned long long>(t.checked),
              static_cast<unsigned long long>(t.mismatches),
              static_cast<unsigned long long>(t.flag_faults),
              static_cast<unsigned long long>(t.by_mpfr), r.seconds);
  // The columns above hold the counts; the cases listed from here on are the examples that were
  // kept, grouped by kind of miss.
  for (int k = 0; k < kMissKinds; ++k) {
    for (int i = 0; i < t.value_cases[k].size(); ++i) {
      print_fault(r, t.value_cases[k][i], kMissNames[k]);
    }
  }
  for (const auto& cases : t.flag_cases) {
    for (int i = 0; i < cases.size(); ++i) print_fault(r, cases[i]);
  }
  for (int i = 0; i < t.reference_cases.size(); ++i) print_fault(r, t.reference_cases[i]);
  if (t.reference_faults != 0) {
    std::printf(
        "  %llu arguments where the double reference failed its bound: its doubt test"
        " cannot be trusted\n",
        static_cast<unsigned long long>(t.reference_faults));
  }
  print_hard_cases(r, "hard case", t.hardest);
  print_hard_cases(r, "near flush", t.nearest_flush);
  print_hard_cases(r, "near inf", t.nearest_overflow);
  std::fflush(stdout);
}

}  // namespace
}  // namespace check

int main(int argc, char** argv) {
  using namespace check;
  const Options o = parse(argc, argv);
  const Settings& s = o.settings;
  // MPFR keeps caches and flags in global state, which is separate for each thread only in a build
  // with thread-local storage. One thread needs no such build.
  if (s.threads > 1 && mpfr_buildopt_tls_p() == 0) {
    std::fprintf(stderr, "check_functions: this MPFR is not thread-safe; use --threads 1\n");
    return 2;
  }
  // This thread formats the results. With denormals taken as zero, the widening to double in show
  // could turn a denormal into 0 in the printed text.
  use_ieee_mode();

  const std::string pairs =
      selected(o, kAtan2) ? ", " + std::to_string(s.pairs) + " atan2 pairs" : std::string();
  std::printf("check_functions: %s float argument (NaN payloads: 8 patterns)%s, %u threads\n",
              s.quick ? "every 4099th" : "every", pairs.c_str(), s.threads);
  std::printf(
      "Each call under flush-to-zero with denormals-are-zero and under IEEE; flags"
      " checked: invalid, divide-by-zero, overflow, underflow.\n");
  // The widths repeat those of the rows in print_report and must change with them: the time there
  // takes 9 characters plus " s", hence 11 here.
  std::printf("%-*s %12s %11s %11s %10s %11s\n", kNameWidth, "function", "checked", "mismatches",
              "flag faults", "by MPFR", "time");
  std::fflush(stdout);

  const auto start = std::chrono::steady_clock::now();
  std::uint64_t checked = 0;
  std::uint64_t faults = 0;
  // One function can give several reports, such as for other forms. Faults of the double reference
  // count too, so they alone make the run fail.
  const auto take = [&](const std::vector<Report>& reports) {
    for (const Report& r : reports) {
      print_report(r);
      checked += r.tally.checked;
      faults += r.tally.mismatches + r.tally.flag_faults + r.tally.reference_faults;
    }
  };
  for (const OneArgument& f : kOneArgument) {
    if (selected(o, f.name)) take(check_one_argument(f, s));
  }
  if (selected(o, kAtan2)) take(check_atan2(s));

  // Frees the caches of this thread, after the last use of MPFR here.
  mpfr_free_cache();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %llu checked, %llu faults, %.1f s\n", faults == 0 ? "PASS" : "FAIL",
              static_cast<unsigned long long>(checked), static_cast<unsigned long long>(faults),
              seconds);
  return faults == 0 ? 0 : 1;
}

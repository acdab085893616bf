/*
 * Replaces the global allocation functions to keep live and peak byte counts for the whole
 * process. Each block carries a header in front of the payload, so release can subtract the right
 * size from the right counters, whichever form of delete is called. Only the nothrow array form
 * sets the array flag.
 */
#include "heap_count.hpp"

#include <cstdlib>
#include <new>

namespace bench {
namespace {

// Constant-initialised, so allocations by other static initialisers before main already find valid
// counters.
HeapCount g_count;

// Each block starts with a header holding its size and kind; 16 bytes keep
// the payload aligned as malloc's.
struct alignas(16) Header {
  std::size_t size;
  bool array;
};
// Another size would shift the payload off malloc's 16-byte alignment.
static_assert(sizeof(Header) == 16);

// Counts the requested bytes without the header: a request for 100 takes 116 from malloc and adds
// 100 to live. A failed malloc changes no counter.
void* allocate(std::size_t n, bool array) noexcept {
  void* raw = std::malloc(n + sizeof(Header));
  if (raw == nullptr) return nullptr;
  auto* h = static_cast<Header*>(raw);
  h->size = n;
  h->array = array;
  g_count.live += n;
  if (g_count.live > g_count.peak) g_count.peak = g_count.live;
  if (array) {
    g_count.array_live += n;
    if (g_count.array_live > g_count.array_peak) g_count.array_peak = g_count.array_live;
  }
  return h + 1;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  Header* h = static_cast<Header*>(p) - 1;
  g_count.live -= h->size;
  if (h->array) g_count.array_live -= h->size;
  std::free(h);
}

void* allocate_or_throw(std::size_t n) {
  void* p = allocate(n, false);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

HeapCount heap_count() {
  return g_count;
}

void reset_heap_peaks() {
  // Peaks restart from the live bytes, not from zero, since blocks still held belong to the next
  // phase too.
  g_count.peak = g_count.live;
  g_count.array_peak = g_count.array_live;
}

}  // namespace bench

void* operator new(std::size_t n) {
  return bench::allocate_or_throw(n);
}
void* operator new[](std::size_t n) {
  return bench::allocate_or_throw(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return bench::allocate(n, false);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return bench::allocate(n, true);
}
void operator delete(void* p) noexcept {
  bench::release(p);
}
void operator delete[](void* p) noexcept {
  bench::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  bench::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  bench::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  bench::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  bench::release(p);
}

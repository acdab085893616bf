// Per-run arrays: 1-based, up to three dimensions, first index fastest.
//
// Every array of the program is acquired through this type, so that a request
// that cannot be satisfied ends the run with the memory error end and the
// number of bytes asked for. release() gives the memory back at the end of an
// array's last phase.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>

#include "prep/util/run_end.hpp"

namespace prep {

template <class T>
class Array {
 public:
  Array() = default;
  // Acquires n1 x n2 x n3 elements, each value-initialised (0, 0.0, false).
  explicit Array(std::int64_t n1, std::int64_t n2 = 1, std::int64_t n3 = 1) { acquire(n1, n2, n3); }

  void acquire(std::int64_t n1, std::int64_t n2 = 1, std::int64_t n3 = 1) {
    if (n1 < 0) n1 = 0;
    if (n2 < 0) n2 = 0;
    if (n3 < 0) n3 = 0;
    const std::size_t n = static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2) *
                          static_cast<std::size_t>(n3);
    if (n1 != 0 && n2 != 0 && n3 != 0 &&
        (n / static_cast<std::size_t>(n1) / static_cast<std::size_t>(n2) !=
             static_cast<std::size_t>(n3) ||
         n > std::numeric_limits<std::size_t>::max() / sizeof(T))) {
      memory_error_end(std::numeric_limits<std::size_t>::max());
    }
    release();
    T* p = new (std::nothrow) T[n == 0 ? 1 : n]();
    if (p == nullptr) memory_error_end(n * sizeof(T));
    p_.reset(p);
    n1_ = n1;
    n2_ = n2;
    n3_ = n3;
    size_ = n;
  }

  void release() {
    p_.reset();
    n1_ = n2_ = n3_ = 0;
    size_ = 0;
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::int64_t extent1() const { return n1_; }
  std::int64_t extent2() const { return n2_; }
  std::int64_t extent3() const { return n3_; }
  T* data() { return p_.get(); }
  const T* data() const { return p_.get(); }
  std::span<T> span() { return {p_.get(), size_}; }
  std::span<const T> span() const { return {p_.get(), size_}; }

  void fill(const T& v) {
    for (std::size_t i = 0; i < size_; ++i) p_[i] = v;
  }

  // Element (i), (i, j) or (i, j, k), counting from 1.
  T& operator()(std::int64_t i) { return p_[index(i)]; }
  const T& operator()(std::int64_t i) const { return p_[index(i)]; }
  T& operator()(std::int64_t i, std::int64_t j) { return p_[index(i, j)]; }
  const T& operator()(std::int64_t i, std::int64_t j) const { return p_[index(i, j)]; }
  T& operator()(std::int64_t i, std::int64_t j, std::int64_t k) { return p_[index(i, j, k)]; }
  const T& operator()(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return p_[index(i, j, k)];
  }

 private:
  std::size_t index(std::int64_t i) const {
    assert(i >= 1 && static_cast<std::size_t>(i) <= size_);
    return static_cast<std::size_t>(i - 1);
  }
  std::size_t index(std::int64_t i, std::int64_t j) const {
    assert(i >= 1 && i <= n1_ && j >= 1 && j <= n2_ * n3_);
    return static_cast<std::size_t>((i - 1) + n1_ * (j - 1));
  }
  std::size_t index(std::int64_t i, std::int64_t j, std::int64_t k) const {
    assert(i >= 1 && i <= n1_ && j >= 1 && j <= n2_ && k >= 1 && k <= n3_);
    return static_cast<std::size_t>((i - 1) + n1_ * ((j - 1) + n2_ * (k - 1)));
  }

  std::unique_ptr<T[]> p_;
  std::int64_t n1_ = 0, n2_ = 0, n3_ = 0;
  std::size_t size_ = 0;
};

}  // namespace prep

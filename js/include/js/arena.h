#pragma once
// The memory of one parse: every node, list and decoded string lives here and dies with it.
// Nodes are trivially destructible, so freeing the chunks is all destruction needs.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace js {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&&) noexcept = default;
  Arena& operator=(Arena&&) noexcept = default;

  void* allocate(std::size_t size, std::size_t align) {
    std::size_t p = (pos_ + align - 1) & ~(align - 1);
    if (p + size > cap_) {
      grow(size + align);
      p = (pos_ + align - 1) & ~(align - 1);
    }
    pos_ = p + size;
    return cur_ + p;
  }

  // A value-initialised T (zeroed fields) placed in the arena.
  template <class T>
  T* make() {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (allocate(sizeof(T), alignof(T))) T();
  }

  // An array of n value-initialised elements.
  template <class T>
  std::span<T> make_array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    if (n == 0) return {};
    T* p = static_cast<T*>(allocate(sizeof(T) * n, alignof(T)));
    for (std::size_t i = 0; i < n; ++i) new (p + i) T();
    return {p, n};
  }

  template <class T>
  std::span<T> copy_array(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (items.empty()) return {};
    T* p = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(p), items.data(), sizeof(T) * items.size());
    return {p, items.size()};
  }
  template <class T>
  std::span<T> copy_array(const std::vector<T>& items) {
    return copy_array(std::span<const T>(items.data(), items.size()));
  }

  std::string_view copy_string(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  // Makes the next chunk at least this large (the parser hints with the input size).
  void reserve(std::size_t bytes) {
    if (cap_ - pos_ < bytes) grow(bytes);
  }

  // A point to come back to: rewind(m) drops everything allocated after mark() returned m, so a
  // discarded attempt (a parse under the other goal) leaves no memory behind.
  struct Mark {
    std::size_t chunks, pos, cap, used_before, next_size;
  };
  Mark mark() const { return {chunks_.size(), pos_, cap_, used_before_, next_size_}; }
  void rewind(const Mark& m) {
    chunks_.resize(m.chunks);
    cur_ = chunks_.empty() ? nullptr : chunks_.back().get();
    pos_ = m.pos;
    cap_ = m.cap;
    used_before_ = m.used_before;
    next_size_ = m.next_size;
  }

  // Bytes handed out so far, padding included (benchmarks report it per input byte).
  std::size_t bytes_used() const { return used_before_ + pos_; }

 private:
  void grow(std::size_t need) {
    std::size_t size = next_size_;
    while (size < need) size *= 2;
    next_size_ = size < (std::size_t(8) << 20) ? size * 2 : size;
    chunks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[size]));  // not zeroed: make() initialises
    if (size >= kHugeChunk) advise_huge(chunks_.back().get(), size);
    used_before_ += pos_;
    cur_ = chunks_.back().get();
    pos_ = 0;
    cap_ = size;
  }

  // A large tree is walked by every later phase: on 2 MiB pages it takes a few hundred page
  // faults and TLB entries instead of one per 4 KiB.
  static constexpr std::size_t kHugeChunk = std::size_t(4) << 20;
  static void advise_huge(std::byte* p, std::size_t size) {
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* cur_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t cap_ = 0;
  std::size_t next_size_ = 64 * 1024;
  std::size_t used_before_ = 0;
};

}  // namespace js

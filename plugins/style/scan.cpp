#include "plugins/style/scan.h"
#include "plugins/util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json.h"
#include "plugins/style/text.h"

namespace plugins::style {

namespace {

constexpr std::array<std::string_view, 13> SCANNED_EXTENSIONS = {
    "txt", "ovn", "html", "htm", "js", "mjs", "ts", "jsx", "tsx", "md", "mdx", "svelte", "vue"};
constexpr std::array<std::string_view, 6> SKIPPED_NAMES = {"node_modules", ".git", "dist", "pkg", ".orvane",
                                                           "reference"};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_scanned_file(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  auto extension = name.substr(dot + 1);
  for (auto e : SCANNED_EXTENSIONS)
    if (equals_ignoring_ascii_case(extension, e)) return true;
  return false;
}

// The name as sorted and shown: each invalid UTF-8 sequence becomes U+FFFD.
std::string lossy_name(std::string_view raw) {
  if (base::is_valid_utf8(raw)) return std::string(raw);
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    auto b = static_cast<unsigned char>(raw[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len && i + len <= raw.size() && base::is_valid_utf8(raw.substr(i, len))) {
      out.append(raw.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

struct Walk {
  std::vector<std::string>& files;
  std::set<std::pair<dev_t, ino_t>> entered;

  void visit(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode)) {
      if (is_scanned_file(path)) files.push_back(path);
      return;
    }
    if (!S_ISDIR(st.st_mode)) return;
    // A link back to a folder already entered would never end.
    if (!entered.insert({st.st_dev, st.st_ino}).second) return;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return;
    std::vector<std::pair<std::string, std::string>> names;  // (sort key, raw name)
    while (auto* entry = ::readdir(dir)) {
      std::string_view raw = entry->d_name;
      if (raw == "." || raw == "..") continue;
      names.emplace_back(lossy_name(raw), std::string(raw));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& [key, raw] : names) {
      if (std::find(SKIPPED_NAMES.begin(), SKIPPED_NAMES.end(), key) != SKIPPED_NAMES.end()) continue;
      std::string child = path;
      if (child.empty() || child.back() != '/') child.push_back('/');
      child += raw;
      visit(child);
    }
  }
};

}  // namespace

void collect_scan_files(const std::string& path, std::vector<std::string>& files) {
  Walk walk{files, {}};
  walk.visit(path);
}

std::optional<std::string_view> read_source_file(const std::string& path, std::vector<char>& buffer) {
  // Never waits on a FIFO put where a listed file was: it reads as empty or fails.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  // The same calls as reading alone: read() into room that is already there until it gives
  // nothing, so the end costs one empty read and no fstat.
  if (buffer.size() < (1u << 16)) buffer.resize(1u << 16);
  std::size_t filled = 0;
  bool failed = false;
  while (true) {
    if (buffer.size() - filled < SOURCE_PADDING + 1) buffer.resize(buffer.size() * 2);
    ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled - SOURCE_PADDING);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  std::string_view text(buffer.data(), filled);
  if (failed || !base::is_valid_utf8(text)) return std::nullopt;
  std::memset(buffer.data() + filled, ' ', SOURCE_PADDING);
  return text;
}

std::string_view clean_candidate(std::string_view token) {
  std::size_t run = 0;
  while (run < token.size() && (token[run] == '(' || token[run] == '.' || token[run] == '[' || token[run] == '{')) ++run;
  std::string_view out = token;
  if (run > 0 && run < token.size()) {
    char next = token[run];
    if (is_ascii_alpha(next) || next == '!' || next == '*' || next == '-' || next == '@') {
      if (!(run == 1 && token[0] == '[')) out = token.substr(run);
    }
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ',' || out.back() == ';' || out.back() == ':'))
    out.remove_suffix(1);
  return out;
}

// Open addressing over texts kept in an arena of large blocks.
struct CandidateSet::Impl {
  struct Slot {
    const char* data = nullptr;
    std::uint32_t hash = 0;  // 0 marks an empty slot
    std::uint32_t size : 31 = 0;
    std::uint32_t split : 1 = 0;  // its finer splits and cleaned copy are in the set
  };
  std::vector<Slot> slots = std::vector<Slot>(1024);
  std::size_t count = 0;
  std::vector<std::unique_ptr<char[]>> blocks;
  char* block_at = nullptr;
  std::size_t block_left = 0;

  static std::uint64_t load64(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint32_t load32(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }

  // Most texts are short and most lookups hit: whole words, the last one overlapping the one
  // before, so nothing is read outside either text. Both texts are `n` bytes long.
  static bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (load64(a + i) != load64(b + i)) return false;
      return load64(a + n - 8) == load64(b + n - 8);
    }
    if (n >= 4) return load32(a) == load32(b) && load32(a + n - 4) == load32(b + n - 4);
    for (std::size_t k = 0; k < n; ++k)
      if (a[k] != b[k]) return false;
    return true;
  }

  static std::uint32_t hash_of(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) {
        h = (h ^ load64(p + i)) * 0x9E3779B97F4A7C15ull;
        h = (h << 31) | (h >> 33);
      }
      h ^= load64(p + n - 8);
    } else if (n >= 4) {
      h ^= load32(p) | static_cast<std::uint64_t>(load32(p + n - 4)) << 32;
    } else if (n > 0) {
      h ^= static_cast<unsigned char>(p[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
           static_cast<std::uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    }
    // A full avalanche, so that the low bits used as the slot index depend on every byte.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h) | 1;
  }

  const char* store(std::string_view s) {
    if (s.size() > block_left) {
      std::size_t size = std::max<std::size_t>(s.size(), 1 << 16);
      blocks.push_back(std::make_unique<char[]>(size));
      block_at = blocks.back().get();
      block_left = size;
    }
    char* at = block_at;
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    block_at += s.size();
    block_left -= s.size();
    return at;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.size() * 2, Slot{});
    std::size_t mask = slots.size() - 1;
    for (const auto& s : old) {
      if (!s.hash) continue;
      std::size_t i = s.hash & mask;
      while (slots[i].hash) i = (i + 1) & mask;
      slots[i] = s;
    }
  }

  const Slot* find(std::string_view s, std::uint32_t h) const {
    std::size_t mask = slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (!slot.hash) return nullptr;
      if (slot.hash == h && slot.size == s.size() && same_bytes(slot.data, s.data(), s.size())) return &slot;
    }
  }

  // Inserts `s` and returns whether it had been split before; marks it split.
  bool insert_split(std::string_view s) {
    std::uint32_t h = hash_of(s);
    std::size_t mask = slots.size() - 1;
    std::size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (!slot.hash) break;
      if (slot.hash == h && slot.size == s.size() && same_bytes(slot.data, s.data(), s.size())) {
        bool before = slot.split;
        slot.split = 1;
        return before;
      }
    }
    slots[i] = Slot{store(s), h, static_cast<std::uint32_t>(s.size()), 1};
    if (++count * 2 > slots.size()) grow();
    return false;
  }

  void insert(std::string_view s) {
    std::uint32_t h = hash_of(s);
    std::size_t mask = slots.size() - 1;
    std::size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (!slot.hash) break;
      if (slot.hash == h && slot.size == s.size() && same_bytes(slot.data, s.data(), s.size())) return;
    }
    slots[i] = Slot{store(s), h, static_cast<std::uint32_t>(s.size()), 0};
    if (++count * 2 > slots.size()) grow();
  }
};

CandidateSet::CandidateSet() : impl_(std::make_unique<Impl>()) {}
CandidateSet::~CandidateSet() = default;
CandidateSet::CandidateSet(CandidateSet&&) noexcept = default;
CandidateSet& CandidateSet::operator=(CandidateSet&&) noexcept = default;

void CandidateSet::add_candidate(std::string_view token) {
  impl_->insert(token);
  auto cleaned = clean_candidate(token);
  if (cleaned.size() != token.size()) impl_->insert(cleaned);
}

bool CandidateSet::add_token(std::string_view token) {
  if (impl_->insert_split(token)) return false;
  auto cleaned = clean_candidate(token);
  if (cleaned.size() != token.size()) impl_->insert(cleaned);
  return true;
}

bool CandidateSet::contains(std::string_view text) const { return impl_->find(text, Impl::hash_of(text)) != nullptr; }

std::size_t CandidateSet::size() const { return impl_->count; }

std::vector<std::string_view> CandidateSet::members() const {
  std::vector<std::string_view> out;
  out.reserve(impl_->count);
  for (const auto& s : impl_->slots)
    if (s.hash) out.emplace_back(s.data, s.size);
  return out;
}

namespace {

// How coarse a separator is: rank r splits in every pass whose level is at least r. Rank 0
// (scanner whitespace, quotation mark, grave accent) separates in all five passes; rank 5 never.
//   pass 5: ranks <= 0   pass 2: <= 1   pass 3: <= 2   pass 4: <= 3   pass 1: <= 4
// A byte of rank r in 0..4 carries bit r; bytes that never separate carry nothing. Bytes from
// 0x80 on never separate, except the lead bytes of the non-ASCII scanner whitespace (U+00A0,
// U+1680, U+2000..U+205F, U+3000, U+FEFF), which carry CLOSER_LOOK.
constexpr unsigned CLOSER_LOOK = 1u << 5;
constexpr std::array<unsigned char, 256> byte_bits = [] {
  std::array<unsigned char, 256> r{};
  r[0xC2] = r[0xE1] = r[0xE2] = r[0xE3] = r[0xEF] = CLOSER_LOOK;
  for (int c = 0x09; c <= 0x0D; ++c) r[c] = 1;
  r[' '] = r['"'] = r['`'] = 1;
  r['<'] = r['>'] = r['{'] = r['}'] = 2;
  r['\''] = 4;
  r[','] = r[';'] = 8;
  r['('] = r[')'] = r['='] = r['\\'] = 16;
  return r;
}();

// The length of the scanner whitespace at `p`, or 0; `end` bounds the text.
inline std::size_t whitespace_length(const unsigned char* p, const unsigned char* end) {
  std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
  std::size_t j = 0;
  return is_scan_whitespace(plugins::next_code_point(rest, j)) ? j : 0;
}

// The bits of the separators inside a token that no byte of rank <= `level` cuts.
unsigned separators_inside(const unsigned char* p, const unsigned char* end) {
  unsigned inside = 0;
  for (; p < end; ++p) inside |= byte_bits[*p];
  return inside & ~CLOSER_LOOK;
}

// Where the token that starts at `p` ends in the first pass: the first scanner whitespace,
// quotation mark or grave accent. The byte at `end` is one of them (see split_at_rank).
const unsigned char* first_pass_token_end(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time, looking closer only at control bytes, spaces, the two quoting marks
  // and non-ASCII bytes. The padding after the text lets the last load run past `end`.
  const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), grave = _mm_set1_epi8('`');
  while (true) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, space), x);
    __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, grave));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, marks))) |
                    static_cast<unsigned>(_mm_movemask_epi8(x));
    while (mask) {
      const unsigned char* at = p + std::countr_zero(mask);
      unsigned bits = byte_bits[*at];
      if ((bits & 1) || at >= end || ((bits & CLOSER_LOOK) && whitespace_length(at, end))) return at;
      mask &= mask - 1;
    }
    p += 16;
  }
#else
  while (true) {
    unsigned bits = byte_bits[*p];
    if ((bits & 1) || p >= end || ((bits & CLOSER_LOOK) && whitespace_length(p, end))) return p;
    ++p;
  }
#endif
}

// One pass at `level` over [begin, end). The byte at `end` separates at this level: a space of
// the padding, or the separator that ended the enclosing token, whose rank is lower still. So the
// loops that read a token need no check for the end.
void split_at_rank(const unsigned char* begin, const unsigned char* end, unsigned level, CandidateSet& set) {
  const unsigned stop = (2u << level) - 1;  // the bits of ranks <= level
  const unsigned char* p = begin;
  while (p < end) {
    unsigned bits = byte_bits[*p];
    if (bits & stop) {
      ++p;
      continue;
    }
    if (bits & CLOSER_LOOK) {
      if (std::size_t n = whitespace_length(p, end)) {
        p += n;
        continue;
      }
    }
    const unsigned char* start = p;
    if (level == 0) {
      p = first_pass_token_end(p + 1, end);
    } else {
      while (true) {
        bits = byte_bits[*p];
        if (bits & (stop | CLOSER_LOOK)) {
          if (bits & stop || p == end || whitespace_length(p, end)) break;
        }
        ++p;
      }
    }
    std::string_view token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    // The finer passes cut this token only at separators it holds, the first at the coarsest of
    // them; without one they give it back whole. A text met as a token before was cut then
    // already, so only new ones are looked into.
    if (!set.add_token(token)) continue;
    if (unsigned inside = separators_inside(start, p))
      split_at_rank(start, p, static_cast<unsigned>(std::countr_zero(inside)), set);
  }
}

}  // namespace

void tokenise_padded(std::string_view text, CandidateSet& set) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  split_at_rank(begin, begin + text.size(), 0, set);
}

void tokenise_source(std::string_view text, CandidateSet& set) {
  std::string padded;
  padded.reserve(text.size() + SOURCE_PADDING);
  padded.append(text);
  padded.append(SOURCE_PADDING, ' ');
  tokenise_padded(std::string_view(padded.data(), text.size()), set);
}

std::vector<std::string_view> candidate_list(const CandidateSet& set, const std::vector<std::string>& safelist) {
  auto list = set.members();
  std::unordered_set<std::string_view> extra;
  for (const auto& entry : safelist)
    if (!set.contains(entry) && extra.insert(entry).second) list.emplace_back(entry);
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace plugins::style

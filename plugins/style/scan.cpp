#include "plugins/style/scan.h"
#include "plugins/util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>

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

std::optional<std::string> read_source_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat st{};
  std::size_t expected = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  std::size_t filled = 0;
  bool failed = false, ended = false;
  // Room for the whole file plus one byte, so the end shows as a read of nothing; read() writes
  // the bytes, so they need no clearing first.
  std::size_t capacity = expected + 1;
  while (!failed && !ended) {
    text.resize_and_overwrite(capacity, [&](char* buffer, std::size_t size) {
      while (filled < size) {
        ssize_t n = ::read(fd, buffer + filled, size - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          (n < 0 ? failed : ended) = true;
          break;
        }
        filled += static_cast<std::size_t>(n);
      }
      return filled;
    });
    capacity = filled + 65536;
  }
  ::close(fd);
  if (failed || !base::is_valid_utf8(text)) return std::nullopt;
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

  // Most texts are short and most lookups hit, so an inline comparison beats a call.
  static bool same_bytes(const char* stored, std::string_view s) {
    for (std::size_t k = 0; k < s.size(); ++k)
      if (stored[k] != s[k]) return false;
    return true;
  }

  static std::uint32_t hash_of(std::string_view s) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * 0x9E3779B97F4A7C15ull;
      h = (h << 31) | (h >> 33);
    }
    std::uint64_t tail = 0;
    for (std::size_t k = s.size(); k > i; --k) tail = (tail << 8) | static_cast<unsigned char>(s[k - 1]);
    h ^= tail;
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
      if (slot.hash == h && slot.size == s.size() && same_bytes(slot.data, s)) return &slot;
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
      if (slot.hash == h && slot.size == s.size() && same_bytes(slot.data, s)) {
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
      if (slot.hash == h && slot.size == s.size() && same_bytes(slot.data, s)) return;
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
// Bytes from 0x80 on never separate, except the lead bytes of the non-ASCII scanner whitespace
// (U+00A0, U+1680, U+2000..U+205F, U+3000, U+FEFF), marked 6 for a closer look.
constexpr std::array<unsigned char, 256> byte_ranks = [] {
  std::array<unsigned char, 256> r{};
  for (auto& x : r) x = 5;
  r[0xC2] = r[0xE1] = r[0xE2] = r[0xE3] = r[0xEF] = 6;
  for (int c = 0x09; c <= 0x0D; ++c) r[c] = 0;
  r[' '] = 0;
  r['"'] = 0;
  r['`'] = 0;
  r['<'] = r['>'] = r['{'] = r['}'] = 1;
  r['\''] = 2;
  r[','] = r[';'] = 3;
  r['('] = r[')'] = r['='] = r['\\'] = 4;
  return r;
}();

// The rank of the character at `i` and its length in bytes (continuation bytes count alone: they
// never separate).
inline unsigned char rank_at(std::string_view text, std::size_t i, std::size_t& length) {
  unsigned char r = byte_ranks[static_cast<unsigned char>(text[i])];
  length = 1;
  if (r != 6) return r;
  std::size_t j = i;
  char32_t c = plugins::next_code_point(text, j);
  if (!is_scan_whitespace(c)) return 5;
  length = j - i;
  return 0;
}

void split_at_rank(std::string_view text, unsigned char level, CandidateSet& set) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length;
    if (rank_at(text, i, length) <= level) {
      i += length;
      continue;
    }
    std::size_t start = i;
    unsigned char finest = 5;  // the coarsest separator rank inside the token, above `level`
    while (i < text.size()) {
      unsigned char r = rank_at(text, i, length);
      if (r <= level) break;
      if (r < finest) finest = r;
      i += length;
    }
    auto token = text.substr(start, i - start);
    // The finer passes cut this token only at separators it holds; without one they give it
    // back whole. A text met as a token before was cut then already.
    if (set.add_token(token) && finest <= 4) split_at_rank(token, finest, set);
  }
}

}  // namespace

void tokenise_source(std::string_view text, CandidateSet& set) { split_at_rank(text, 0, set); }

std::vector<std::string_view> candidate_list(const CandidateSet& set, const std::vector<std::string>& safelist) {
  auto list = set.members();
  std::unordered_set<std::string_view> extra;
  for (const auto& entry : safelist)
    if (!set.contains(entry) && extra.insert(entry).second) list.emplace_back(entry);
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace plugins::style

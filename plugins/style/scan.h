// Finding class candidates: the files to scan, the five splitting passes over each text and the
// cleaned copy of every token.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plugins::style {

// Appends the scanned files at or below `path` (walk order: sorted names, depth first).
void collect_scan_files(const std::string& path, std::vector<std::string>& files);

// Spaces that follow a text handed to tokenise_padded: the scanner stops at them instead of
// checking for the end at every byte, and reads whole words past a token's last byte.
inline constexpr std::size_t SOURCE_PADDING = 16;

// A source file read whole into `buffer` (reused from file to file) and followed there by
// SOURCE_PADDING spaces; nothing when it cannot be read or is not UTF-8. Sources are read with
// plain system calls because a project holds thousands of them.
std::optional<std::string_view> read_source_file(const std::string& path, std::vector<char>& buffer);

std::string_view clean_candidate(std::string_view token);

// The de-duplicated set of tokens and cleaned tokens; texts live in the set's own storage.
class CandidateSet {
 public:
  CandidateSet();
  ~CandidateSet();
  CandidateSet(CandidateSet&&) noexcept;
  CandidateSet& operator=(CandidateSet&&) noexcept;

  void add_candidate(std::string_view token);
  // add_candidate for a token of the splitting passes; false when the same text came as a token
  // before, so that its finer splits are in the set already (they depend on the text alone).
  bool add_token(std::string_view token);
  bool contains(std::string_view text) const;
  std::size_t size() const;
  // The members, unordered.
  std::vector<std::string_view> members() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

void tokenise_source(std::string_view text, CandidateSet& set);
// tokenise_source for a text followed in memory by SOURCE_PADDING spaces.
void tokenise_padded(std::string_view text, CandidateSet& set);

// Members plus the safelist entries that are not members, sorted byte-wise; the views point into
// the set and the safelist, which must outlive the list.
std::vector<std::string_view> candidate_list(const CandidateSet& set, const std::vector<std::string>& safelist);

}  // namespace plugins::style

#pragma once
// What kind of text is parsed: the language, the goal symbol and the JSX switch.
#include <cstdint>
#include <optional>
#include <string_view>

namespace js {

enum class Language : std::uint8_t { JavaScript, TypeScript };

// Unambiguous lets the parser decide between Module and Script from the text (see parse.h).
enum class Goal : std::uint8_t { Script, Module, CommonJS, Unambiguous };

struct SourceType {
  Language language = Language::JavaScript;
  Goal goal = Goal::Module;
  bool jsx = false;
  friend constexpr bool operator==(const SourceType&, const SourceType&) = default;
};

// The source type of a file name by its extension (exact, case-sensitive): js, mjs, cjs, jsx,
// ts, mts, cts, tsx. Only the final path component counts; "x.d.ts" is TypeScript. No value for a
// name without a usable extension or with any other extension.
std::optional<SourceType> source_type_from_file_name(std::string_view name);

std::string_view to_string(Goal goal);

}  // namespace js

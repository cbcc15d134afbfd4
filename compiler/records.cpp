/*
 * Converts failures into display text and supplies the position and path helpers used along the
 * way. A toolchain diagnostic gets its path, line and column when it is converted, and rendering
 * later works from those stored fields alone, without the source text. Display goes through one
 * visitor that feeds a sink, and the string form is that same path with a sink that appends. The
 * helpers share no state, so they can be called in any order.
 */
#include "compiler/records.h"

#include <fmt/format.h>

namespace compiler {

namespace {

std::string_view severity_word(Severity s) { return s == Severity::Error ? "error" : "warning"; }

std::string diagnostic_line(const Diagnostic& d) {
  std::string prefix;
  // A position is shown only when path, line and column are all present; a lone line number is
  // ignored.
  if (d.path && d.line && d.column) prefix = fmt::format("{}:{}:{}: ", *d.path, *d.line, *d.column);
  else if (d.path) prefix = fmt::format("{}: ", *d.path);
  return fmt::format("{}{}: {}\n", prefix, severity_word(d.severity), d.message);
}

}  // namespace

bool fmt_compile_error(const CompileError& error, const std::function<bool(std::string_view)>& sink) {
  // There is one overload for each alternative of CompileError, so adding a kind to the variant
  // stops compiling until it is handled here.
  struct Visitor {
    const std::function<bool(std::string_view)>& sink;
    bool operator()(const Diagnostics& e) const {
      for (const auto& d : e.diagnostics)
        if (!sink(diagnostic_line(d))) return false;
      return true;
    }
    bool operator()(const Io& e) const { return sink(fmt::format("{}: {}", e.path, e.error.message())); }
    bool operator()(const plugins::PluginError& e) const { return sink(e.display()); }
    bool operator()(const Unsupported& e) const { return sink(fmt::format("not implemented yet: {}", e.construct)); }
  };
  return std::visit(Visitor{sink}, error);
}

std::string compile_error_text(const CompileError& error) {
  std::string out;
  // This sink never refuses a piece, so the returned flag carries no information and is ignored.
  fmt_compile_error(error, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

LineIndex build_line_index(std::string_view text) { return LineIndex(text); }

std::pair<std::uint32_t, std::uint32_t> line_col_utf16(const LineIndex& index, std::uint32_t offset) {
  auto lc = index.line_col_utf16(offset);
  return {lc.line, lc.column};
}

std::pair<std::uint32_t, std::uint32_t> line_col_chars(const LineIndex& index, std::uint32_t offset) {
  auto lc = index.line_col_chars(offset);
  return {lc.line, lc.column};
}

Diagnostic diagnostic_from_toolchain(const js::Diagnostic& d, const LineIndex& index, std::string_view path) {
  Diagnostic out;
  out.message = d.help.empty() ? d.message : fmt::format("{} ({})", d.message, d.help);
  out.path = std::string(path);
  // Without a label, line and column stay unset and the message displays with the path alone.
  if (!d.labels.empty()) {
    auto [line, column] = line_col_chars(index, d.labels.front().span.start);
    out.line = line;
    out.column = column;
  }
  out.severity = d.severity == js::Severity::Error ? Severity::Error : Severity::Warning;
  return out;
}

std::optional<Diagnostic> oversize_error(std::uint64_t size, std::string_view path) {
  // The largest accepted size is 4294967295 bytes, the highest value a 32-bit offset can hold.
  if (size < (std::uint64_t{1} << 32)) return std::nullopt;
  Diagnostic d;
  d.message = "file too large: 4 GiB or more is not supported";
  d.path = std::string(path);
  return d;
}

std::filesystem::path normalize_path(const std::filesystem::path& path) {
  const std::string& text = path.native();
  const bool absolute = text.starts_with('/');
  // The views point into the text of the path argument, which outlives them.
  std::vector<std::string_view> parts;  // names and leading ".." only
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    // Empty parts come from leading, doubled or trailing slashes, so "a//b/" becomes "a/b".
    if (part.empty() || part == ".") continue;
    // A ".." that was kept is never folded by the next one. For "a/b/../../../c" the list goes a,
    // b; then a; then empty; then ".."; and finally "..", c, giving "../c".
    if (part == ".." && !parts.empty() && parts.back() != "..") parts.pop_back();
    else parts.push_back(part);
  }
  // When everything folds away, a relative path such as "a/.." yields an empty path and an
  // absolute one yields "/".
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace compiler

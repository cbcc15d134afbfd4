// The loaders: each module file turned into JavaScript text by its extension (JavaScript, JSON,
// CSS, text, hashed assets, or a build plugin), then analysed and its imports resolved.
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "base/file.h"
#include "base/json.h"
#include "compiler/graph_detail.h"
#include "js/unicode.h"

namespace compiler::detail {

namespace {

// Turns one module file into JavaScript text, analyses it and stores the result under its id in
// GraphState. load_module drives the rest: the extension picks a loader, a helper builds the
// module text, analyze_module parses it, and resolve_imports runs last because it reads the stored
// analysis and may queue further modules. A problem in a module's content goes to state.errors and
// the call still succeeds, so one build can report several. The id must already have its path and
// its place in the graph.
constexpr std::string_view kAssetExtensions[] = {"png", "jpg",  "jpeg", "gif", "webp", "avif", "svg", "ico",
                                                 "bmp", "woff", "woff2", "ttf", "otf", "eot",  "mp3", "mp4",
                                                 "webm", "ogg", "wav",  "m4a", "pdf", "wasm"};

enum class Loader { JavaScript, CommonJs, TypeScript, Json, Css, Text, Asset, Plugin, None };

Loader builtin_loader(std::string_view ext) {
  if (ext == "ovn" || ext == "js" || ext == "mjs" || ext == "jsx") return Loader::JavaScript;
  if (ext == "cjs") return Loader::CommonJs;
  if (ext == "ts" || ext == "tsx" || ext == "mts" || ext == "cts") return Loader::TypeScript;
  if (ext == "json") return Loader::Json;
  if (ext == "css") return Loader::Css;
  if (ext == "txt") return Loader::Text;
  if (std::ranges::find(kAssetExtensions, ext) != std::end(kAssetExtensions)) return Loader::Asset;
  return Loader::None;
}

bool equal_ascii_case(std::string_view a, std::string_view b) {
  // The size test comes first so that unequal lengths never match. Only A to Z are folded, so a
  // plugin claiming "MD" gets "md" files, while other letters must match byte for byte.
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The first plugin in option order wins when several claim the same extension. The result points
// into the options' own vector, so it holds only while that vector is unchanged; null means no
// claim.
const plugins::PluginHandle* claiming_plugin(const std::vector<plugins::PluginHandle>& plugins, std::string_view ext) {
  for (const auto& plugin : plugins)
    for (const auto& claimed : plugin->extensions())
      if (equal_ascii_case(claimed, ext)) return &plugin;
  return nullptr;
}

std::expected<std::string, CompileError> read_text(const fs::path& path) {
  auto bytes = base::read_regular_file(path);
  if (!bytes) return std::unexpected(Io{path.string(), bytes.error()});
  // Text that is not valid UTF-8 is reported as an Io error, not as a diagnostic, so it ends
  // load_module with an error just as an unreadable file does.
  if (!base::is_valid_utf8(*bytes))
    return std::unexpected(Io{path.string(), std::make_error_code(std::errc::illegal_byte_sequence)});
  return std::move(*bytes);
}

Diagnostic module_error(std::string message, const std::string& display) {
  Diagnostic d;
  d.message = std::move(message);
  d.path = display;
  return d;
}

plugins::PluginContext plugin_context(const GraphState& state, const plugins::Plugin& plugin) {
  plugins::PluginContext ctx;
  ctx.root = state.root.string();
  ctx.out_dir = (state.root / "dist").string();
  ctx.config = state.config;
  ctx.options = nullptr;
  // The configuration may be null, so each level is tested before it is searched. A plugin is
  // given only the entry under its own name in "pluginOptions"; without one its options stay null.
  if (state.config.is_object()) {
    auto all = state.config.find("pluginOptions");
    if (all != state.config.end() && all->is_object()) {
      auto own = all->find(plugin.name());
      if (own != all->end()) ctx.options = *own;
    }
  }
  ctx.production = true;
  return ctx;
}

std::uint32_t line_of(const LineIndex& index, std::uint32_t offset) { return line_col_chars(index, offset).first; }

}  // namespace

std::string module_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  // The last dot counts even at the start of the name: ".css" yields "css", where
  // std::filesystem's extension() would yield nothing. "a.min.JS" yields "js", and a name ending
  // in a dot yields an empty extension.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return js::unicode::to_lower(lossy_utf8(std::string_view(name).substr(dot + 1)));
}

std::string asset_stem(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // Only the last suffix is cut, so "logo.min.svg" gives "logo.min". A name such as ".png" leaves
  // nothing before the dot and falls back to "asset".
  std::string stem = lossy_utf8(dot == std::string::npos ? name : name.substr(0, dot));
  return stem.empty() ? "asset" : stem;
}

std::uint32_t fnv1a_low32(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint8_t b : bytes) {
    // The xor must come before the multiplication, which is what makes this the 1a variant. The
    // product wraps modulo 2^64 by the rules of unsigned arithmetic. Empty input skips the loop
    // and gives 84222325 in hex, the low half of the starting value.
    h ^= b;
    h *= 1099511628211ull;
  }
  return static_cast<std::uint32_t>(h);
}

std::string asset_name(const fs::path& path, std::string_view extension, std::span<const std::uint8_t> bytes) {
  // The folder is not part of the name, so files with the same stem, extension and bytes in two
  // folders get one name. Changed bytes change the hash and with it the URL.
  return fmt::format("assets/{}-{:08x}.{}", asset_stem(path), fnv1a_low32(bytes), extension);
}

std::string asset_url_path(std::string_view name) {
  std::string out;
  for (char ch : name) {
    // Without the cast, a signed char would make bytes from 0x80 up negative and so below 0x20,
    // and UTF-8 names would be escaped. They pass through as they are, as do "/" and spaces: "a
    // b#1.png" becomes "a b%231.png".
    const auto c = static_cast<unsigned char>(ch);
    if (c == '%' || c == '#' || c == '?' || c == '\\' || c < 0x20 || c == 0x7F) out += fmt::format("%{:02X}", c);
    else out += ch;
  }
  return out;
}

std::string asset_url(std::string_view name, std::string_view script_dir) {
  std::size_t depth = 0;
  for (const auto& part : fs::path(script_dir)) {
    // Subtracting the comparison stops at zero, where a plain decrement would wrap the unsigned
    // count. For "./js/../x/" the parts give 0, 1, 0, 1, and the empty part after the last slash
    // adds nothing, so the prefix is one "../".
    if (part == "..") depth -= depth > 0;
    else if (!part.empty() && part != "." && part != "/") ++depth;
  }
  std::string out;
  for (std::size_t i = 0; i < depth; ++i) out += "../";
  return out + asset_url_path(name);
}

std::string asset_module_text(std::string_view url) {
  // The URL is resolved against the running script, so the default export is an absolute address
  // wherever the bundle is served from.
  return fmt::format("export default new URL({}, import.meta.url).href;\n", js_string_literal(url));
}

std::string string_module_text(std::string_view text) {
  return fmt::format("export default {};\n", js_string_literal(text));
}

bool is_export_identifier(std::string_view key) {
  if (key.empty()) return false;
  bool first = true;
  for (size_t i = 0; i < key.size();) {
    auto d = js::unicode::decode_utf8(key, i);
    // A zero length marks invalid UTF-8; returning here also keeps the loop from standing still.
    // Reserved words pass this test, so callers that declare a variable must check for them
    // separately.
    if (d.len == 0) return false;
    const bool ok = d.cp == '$' || d.cp == '_' ||
                    (first ? js::unicode::is_id_start(d.cp) : js::unicode::is_id_continue(d.cp));
    if (!ok) return false;
    first = false;
    i += d.len;
  }
  return true;
}

namespace {

std::string_view trim_white_space(std::string_view text) {
  auto is_space_at = [&](size_t i, unsigned& len) {
    auto d = js::unicode::decode_utf8(text, i);
    len = d.len;
    return d.len != 0 && js::unicode::is_white_space(d.cp);
  };
  size_t start = 0;
  for (unsigned len; start < text.size() && is_space_at(start, len);) start += len;
  size_t end = text.size();
  while (end > start) {
    // Walks back over continuation bytes (10xxxxxx) to the lead byte of the last character, so a
    // multi-byte space is removed whole. The length check afterwards stops the trimming if the
    // decoded character does not reach exactly to the end.
    size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    unsigned len;
    if (!is_space_at(begin, len) || begin + len != end) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

bool has_proto_member(const base::JsonValue& value) {
  if (value.is_object()) {
    // The search goes to any depth, since a nested object literal would have its prototype set
    // just as the outer one would.
    for (auto it = value.begin(); it != value.end(); ++it)
      if (it.key() == "__proto__" || has_proto_member(it.value())) return true;
  } else if (value.is_array()) {
    for (const auto& item : value)
      if (has_proto_member(item)) return true;
  }
  return false;
}

// The reader's "… at line L, column C …" as the message's tail and the diagnostic's position.
Diagnostic json_error(std::string reason, std::string_view display) {
  Diagnostic d;
  d.path = std::string(display);
  unsigned line = 0, column = 0;
  const auto at = reason.find("at line ");
  if (at != std::string::npos && std::sscanf(reason.c_str() + at, "at line %u, column %u", &line, &column) == 2) {
    auto end = reason.find(':', at);
    std::string rest = end == std::string::npos ? std::string() : reason.substr(end + 1);
    reason = reason.substr(0, at) + std::string(trim_white_space(rest));
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    d.line = line;
    d.column = column;
    d.message = fmt::format("invalid JSON: {} at line {} column {}", reason, line, column);
  } else {
    d.message = fmt::format("invalid JSON: {}", reason);
  }
  return d;
}

}  // namespace

std::expected<std::string, Diagnostic> json_module_text(std::string_view text, std::string_view display) {
  auto value = base::parse_json(text);
  if (!value) return std::unexpected(json_error(value.error(), display));
  // The parsed value serves only for checking and for its keys; the output carries the document's
  // own text, so numbers keep their spelling.
  const std::string_view body = trim_white_space(text);
  // A "__proto__" member of an object literal would set the prototype; JSON.parse keeps it a key.
  std::string out = has_proto_member(*value) ? fmt::format("var __json = JSON.parse({});\n", js_string_literal(body))
                                             : fmt::format("var __json = {};\n", body);
  out += "export default __json;\n";
  if (value->is_object()) {
    // The reader keeps the first place of a repeated key and its last value, as JSON.parse does.
    for (auto it = value->begin(); it != value->end(); ++it) {
      const std::string& key = it.key();
      // "default" is already exported above, a variable named "__json" would overwrite the object
      // being read, and a reserved word cannot be declared. Skipped keys stay reachable through
      // the default export: {"a":1,"b-c":2} gives a named export for "a" alone.
      if (key == "default" || key == "__json" || is_reserved_word(key) || !is_export_identifier(key)) continue;
      out += fmt::format("export var {} = __json[{}];\n", key, js_string_literal(key));
    }
  }
  return out;
}

std::expected<void, CompileError> load_module(GraphState& state, std::uint32_t id) {
  // Copies, because storing the analysis replaces the module entry that holds the display path,
  // and resolve_imports can grow the lists; both happen before this call ends.
  const fs::path path = state.paths[id];
  const std::string display = state.graph.modules[id].display_path;
  const std::string ext = module_extension(path);
  // Recorded before anything can fail, so a refused or broken file still counts as an input.
  state.graph.inputs.push_back(path.string());

  Loader loader = builtin_loader(ext);
  // Plugins are asked only about extensions with no built-in loader, so they cannot take over
  // "css", nor "ts" and "cjs", which are refused below.
  const plugins::PluginHandle* plugin = loader == Loader::None ? claiming_plugin(state.options.plugins, ext) : nullptr;
  if (plugin) loader = Loader::Plugin;

  switch (loader) {
    case Loader::CommonJs:
      state.errors.push_back(
          module_error("CommonJS (.cjs) modules are not supported: Orvane bundles ES modules only", display));
      return {};
    case Loader::TypeScript:
      state.errors.push_back(module_error("TypeScript is not supported by the Orvane compiler", display));
      return {};
    case Loader::None:
      state.errors.push_back(module_error(
          fmt::format("no loader for \".{}\" files: known types are .ovn, .js, .mjs, .json, .css, .txt, images, "
                      "fonts and the types of the enabled build plugins",
                      ext),
          display));
      return {};
    default: break;
  }

  std::string text;
  if (loader == Loader::Asset) {
    auto bytes = base::read_regular_file(path);
    if (!bytes) return std::unexpected(Io{path.string(), bytes.error()});
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    const std::string name = asset_name(path, ext, data);
    // A path seen before adds no second copy of the bytes, but its module text is still built.
    if (state.emitted_assets.insert(path.string()).second)
      state.graph.assets.push_back({name, std::vector<std::uint8_t>(data.begin(), data.end())});
    text = asset_module_text(asset_url(name, state.options.script_dir));
  } else {
    // The size is checked before reading so that an oversized file is never loaded into memory. If
    // stat fails, the read below decides the outcome.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
      if (auto big = oversize_error(static_cast<std::uint64_t>(st.st_size), display)) {
        state.errors.push_back(std::move(*big));
        return {};
      }
    auto source = read_text(path);
    if (!source) return std::unexpected(std::move(source.error()));
    switch (loader) {
      case Loader::JavaScript: text = std::move(*source); break;
      case Loader::Json: {
        auto module = json_module_text(*source, display);
        if (!module) {
          state.errors.push_back(std::move(module.error()));
          return {};
        }
        text = std::move(*module);
        break;
      }
      case Loader::Css:
        // The literal must be built before the source is moved into the graph's CSS list, which
        // keeps the raw stylesheet for joining.
        text = string_module_text(*source);
        state.graph.css[id] = std::move(*source);
        break;
      case Loader::Text: text = string_module_text(*source); break;
      case Loader::Plugin: {
        const plugins::Plugin& p = **plugin;
        auto module = p.transform(plugin_context(state, p), path.string(), *source);
        // A plugin has three outcomes: an error ends the load, an empty success means it declined
        // and becomes a diagnostic, and a module supplies the code plus any extra files to count
        // as inputs.
        if (!module) return std::unexpected(std::move(module.error()));
        if (!*module) {
          state.errors.push_back(module_error(fmt::format("plugin {} declined to load this \".{}\" file", p.name(), ext), display));
          return {};
        }
        text = std::move((*module)->code);
        for (auto& extra : (*module)->files) state.graph.inputs.push_back(std::move(extra));
        break;
      }
      default: break;
    }
  }

  // Checked again because quoting or a plugin can make the text longer than its source.
  if (auto big = oversize_error(text.size(), display)) {
    state.errors.push_back(std::move(*big));
    return {};
  }
  const bool jsx = ext == "ovn" || ext == "jsx";
  auto analysis = analyze_module(path, display, std::move(text), jsx);
  if (!analysis) {
    for (auto& d : analysis.error()) state.errors.push_back(std::move(d));
    return {};
  }
  ModuleAnalysis& m = state.graph.modules[id];
  m = std::move(*analysis);
  if (!m.warnings.empty()) {
    // The index is built over the text that was analysed, which for non-JavaScript files is the
    // generated module, and only when there is a warning to place.
    const LineIndex index = build_line_index(m.source);
    for (const auto& w : m.warnings) {
      Diagnostic d;
      d.message = w.message;
      d.path = display;
      d.line = line_of(index, w.offset);
      d.column = 1;
      d.severity = Severity::Warning;
      state.graph.warnings.push_back(std::move(d));
    }
  }
  // The right side of an assignment is evaluated first, so resolutions[id] is looked up after
  // interning has grown the lists. The reference m may dangle from here on and must not be used.
  state.graph.resolutions[id] = resolve_imports(state, id);
  return {};
}

}  // namespace compiler::detail

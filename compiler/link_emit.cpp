// Statement emission: each kept top-level statement is copied from its module's source with byte
// range edits (export syntax removed, names rewritten, namespace reads resolved, import() of
// bundled modules replaced), recording source-map anchors while copying.
#include <algorithm>
#include <cctype>
#include <string>

#include "compiler/link_internal.h"
#include "js/unicode.h"

namespace compiler::link {

namespace unicode = js::unicode;

void record_map_anchors(std::vector<MapAnchor>* sink, std::uint32_t m, std::uint32_t out_offset,
                        std::uint32_t source_offset, std::string_view text) {
  if (!sink) return;
  sink->push_back({out_offset, m, source_offset});
  for (std::size_t i = 1; i < text.size(); ++i)
    if (text[i - 1] == '\n')
      sink->push_back({out_offset + static_cast<std::uint32_t>(i), m, source_offset + static_cast<std::uint32_t>(i)});
}

void copy_with_edits(LinkContext& cx, std::uint32_t m, std::uint32_t from, std::uint32_t to,
                     std::vector<LinkEdit> edits, std::string& out) {
  const std::string& source = cx.module(m).source;
  std::vector<MapAnchor>* sink = cx.want_anchors ? &cx.anchors : nullptr;
  std::stable_sort(edits.begin(), edits.end(), [](const LinkEdit& a, const LinkEdit& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  auto run = [&](std::uint32_t a, std::uint32_t b) {
    std::string_view text(source.data() + a, b - a);
    record_map_anchors(sink, m, static_cast<std::uint32_t>(out.size()), a, text);
    out += text;
  };
  std::uint32_t cursor = from;
  for (const auto& e : edits) {
    if (e.start < cursor || e.end > to) continue;  // overlaps an applied edit
    run(cursor, e.start);
    record_map_anchors(sink, m, static_cast<std::uint32_t>(out.size()), e.start, {});
    out += e.replacement;
    cursor = e.end;
  }
  run(cursor, to);
}

namespace {

// Where the next token after `pos` starts: white space, line terminators and comments skipped.
std::size_t next_token(std::string_view source, std::size_t pos) {
  while (pos < source.size()) {
    if (source.compare(pos, 2, "//") == 0) {
      while (pos < source.size()) {
        auto d = unicode::decode_utf8(source, pos);
        if (d.len != 0 && unicode::is_line_terminator(d.cp)) break;
        pos += d.len == 0 ? 1 : d.len;
      }
    } else if (source.compare(pos, 2, "/*") == 0) {
      const auto close = source.find("*/", pos + 2);
      if (close == std::string_view::npos) return source.size();
      pos = close + 2;
    } else {
      auto d = unicode::decode_utf8(source, pos);
      if (d.len == 0 || !(unicode::is_es_whitespace(d.cp) || unicode::is_line_terminator(d.cp))) break;
      pos += d.len;
    }
  }
  return pos;
}

// "void 0" followed by a member access, call, template or "**", or standing where only a
// left-hand-side expression may, would parse differently or not at all.
bool needs_parentheses(std::string_view source, const RenameSite& site, std::uint32_t end) {
  if (site.lhs_only) return true;
  std::string_view rest = source.substr(next_token(source, end));
  return rest.starts_with('.') || rest.starts_with("?.") || rest.starts_with('[') || rest.starts_with('(') ||
         rest.starts_with('`') || rest.starts_with("**");
}

// Where the site begins a statement, the one before may lack its ";" and take "(void 0)" for
// its arguments ("f()\n(void 0).x"); the ";" ends it as the line break did in the source.
std::string parenthesised_void(const RenameSite& site) { return site.starts_statement ? ";(void 0)" : "(void 0)"; }

bool starts_with_keyword(std::string_view text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  if (text.size() == word.size()) return true;
  const unsigned char c = static_cast<unsigned char>(text[word.size()]);
  return !(std::isalnum(c) || c == '_' || c == '$' || c >= 0x80);
}

// A statement that does not end in ";" could run into the next copied statement ("if (c) f()"
// then "(function(){})()"); only declarations and statements that end in a closing brace of
// their own are safe without one.
bool needs_semicolon(const ModuleAnalysis& mod, const StatementInfo& st) {
  if (st.needs_semicolon) return true;
  if (st.is_function || st.class_start || st.end == 0 || mod.source[st.end - 1] == ';') return false;
  const std::string_view text = std::string_view(mod.source).substr(st.start, st.end - st.start);
  return !(text.starts_with('{') || text.starts_with(';') || starts_with_keyword(text, "try") ||
           starts_with_keyword(text, "switch"));
}

}  // namespace

void emit_statement(LinkContext& cx, std::uint32_t m, std::uint32_t s, std::string& out,
                    const std::vector<LinkEdit>& extra, bool force_semicolon, bool lazy) {
  const auto& mod = cx.module(m);
  const auto& st = mod.statements[s];
  std::vector<LinkEdit> edits;

  for (const auto& e : st.edits) {
    std::string text = (lazy && e.before == "var ") ? std::string() : e.before;
    if (e.with_name) text += name_of(cx, NameKey::local(m, e.binding));
    text += e.after;
    edits.push_back({e.start, e.end, std::move(text)});
  }

  for (std::size_t i = first_at_or_after(mod.rename_sites, st.start);
       i < mod.rename_sites.size() && mod.rename_sites[i].start < st.end; ++i) {
    const auto& site = mod.rename_sites[i];
    const auto& b = mod.bindings[site.binding];
    std::uint32_t start = site.start, end = site.end;
    std::string text;
    if (site.is_declaration || b.origin.kind != BindingOrigin::Kind::Imported) {
      text = name_of(cx, NameKey::local(m, site.binding));
      if (text == b.name) continue;
    } else {
      ResolvedBinding c = canonical_binding(cx, m, site.binding);
      if (c.kind == ResolvedBinding::Kind::Namespace && site.member) {
        ResolvedBinding r = resolve_export(cx, c.module, *site.member);
        text = binding_expr(cx, r);
        if (r.kind == ResolvedBinding::Kind::Missing && needs_parentheses(mod.source, site, site.end))
          text = parenthesised_void(site);
      } else {
        text = binding_expr(cx, c);
        // Only the local name is replaced: the member read stays on whatever it now names.
        if (site.member) end = start + static_cast<std::uint32_t>(b.name.size());
        if (c.kind == ResolvedBinding::Kind::Missing && needs_parentheses(mod.source, site, end))
          text = parenthesised_void(site);
      }
    }
    if (site.shorthand && text != b.name) text = b.name + ": " + text;
    edits.push_back({start, end, std::move(text)});
  }

  for (std::size_t i = first_at_or_after(mod.dynamic_imports, st.start);
       i < mod.dynamic_imports.size() && mod.dynamic_imports[i].start < st.end; ++i) {
    const auto& d = mod.dynamic_imports[i];
    const auto& r = cx.resolution(m, d.import);
    if (r.kind != Resolution::Kind::Module) continue;
    const std::string ns = name_of(cx, NameKey::namespace_of(r.module));
    std::string text;
    if (cx.is_lazy[r.module]) text = name_of(cx, NameKey::lazy_init(r.module)) + "().then(() => " + ns + ")";
    else if (mod.nested_names.contains("Promise"))  // an inner Promise could shadow
      text = (d.starts_statement ? ";(async () => " : "(async () => ") + ns + ")()";
    else text = "Promise.resolve().then(() => " + ns + ")";
    edits.push_back({d.start, d.end, std::move(text)});
  }

  edits.insert(edits.end(), extra.begin(), extra.end());
  copy_with_edits(cx, m, st.text_start, st.end, std::move(edits), out);
  if ((force_semicolon || needs_semicolon(mod, st)) && !out.ends_with(';')) out += ';';
  out += '\n';
}

std::string comment_path(std::string_view path) {
  std::string out(path);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
    else if (out.compare(i, 3, "\xE2\x80\xA8") == 0 || out.compare(i, 3, "\xE2\x80\xA9") == 0) out.replace(i, 3, " ");
  }
  return out;
}

void emit_eager_modules(LinkContext& cx, std::string& out) {
  for (auto m : cx.eager_order) {
    const auto& mod = cx.module(m);
    out += "// " + comment_path(mod.display_path) + "\n";
    for (std::uint32_t s = 0; s < mod.statements.size(); ++s)
      if (cx.live_statements[m][s] && is_emitted_kind(mod.statements[s].kind)) emit_statement(cx, m, s, out, {}, false, false);
  }
}

}  // namespace compiler::link

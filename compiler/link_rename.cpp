// Renaming: one bundle-wide name per kept binding, namespace object, lazy init function and
// external import, free of globals the code reads and of inner names of the modules that refer to it.
#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/analyze.h"
#include "compiler/link_internal.h"
#include "js/unicode.h"

namespace compiler::link {

namespace unicode = js::unicode;

std::string sanitize_name(std::string_view desired) {
  std::string out;
  bool first = true;
  bool prefix = false;
  for (std::size_t i = 0; i < desired.size();) {
    auto d = unicode::decode_utf8(desired, i);
    const unsigned len = d.len == 0 ? 1 : d.len;
    const bool keep = d.len != 0 && (d.cp == '$' || d.cp == '_' || unicode::is_id_continue(d.cp));
    if (keep) {
      if (first && d.cp != '$' && d.cp != '_' && !unicode::is_id_start(d.cp)) prefix = true;
      out.append(desired, i, len);
    } else {
      out += '_';
    }
    first = false;
    i += len;
  }
  if (out.empty() || prefix) out.insert(out.begin(), '_');
  return out;
}

bool is_identifier_name(std::string_view text) {
  if (text.empty()) return false;
  bool first = true;
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode_utf8(text, i);
    if (d.len == 0) return false;
    const bool ok = d.cp == '$' || d.cp == '_' || (first ? unicode::is_id_start(d.cp) : unicode::is_id_continue(d.cp));
    if (!ok) return false;
    first = false;
    i += d.len;
  }
  return true;
}

namespace {

// Keys written as a JSX element name in some kept statement: such a name must not start with a
// lower-case letter, or JSX reads it as an HTML tag.
std::set<NameKey> jsx_element_keys(LinkContext& cx) {
  std::set<NameKey> keys;
  for (auto m : cx.emission_order()) {
    const auto& mod = cx.module(m);
    for (std::uint32_t s = 0; s < mod.statements.size(); ++s) {
      const auto& st = mod.statements[s];
      if (!cx.live_statements[m][s] || !is_emitted_kind(st.kind)) continue;
      for (std::size_t i = first_at_or_after(mod.rename_sites, st.start);
           i < mod.rename_sites.size() && mod.rename_sites[i].start < st.end; ++i) {
        const auto& site = mod.rename_sites[i];
        if (!site.jsx_element) continue;
        if (site.is_declaration || mod.bindings[site.binding].origin.kind != BindingOrigin::Kind::Imported) {
          keys.insert(NameKey::local(m, site.binding));
          continue;
        }
        ResolvedBinding c = canonical_binding(cx, m, site.binding);
        if (c.kind == ResolvedBinding::Kind::Namespace && site.member) c = resolve_export(cx, c.module, *site.member);
        if (c.kind != ResolvedBinding::Kind::Missing) keys.insert(key_of(c));
      }
    }
  }
  return keys;
}

// Where the search for a free "base$n" resumes: every n below `next` names a name already taken,
// except the `gaps`, passed over only because an inner name of a referring module shadowed them.
struct SuffixState {
  std::uint64_t next = 0;
  std::vector<std::uint64_t> gaps;  // ascending
};

std::string with_suffix(const std::string& base, std::uint64_t n) {
  return n == 0 ? base : base + "$" + std::to_string(n);
}

// The first of base, base$1, base$2, ... that no other top-level name, global or inner name of
// a module referring to the key takes; the search resumes per base, so renaming stays linear in
// the number of names that share it.
void assign_name(LinkContext& cx, std::unordered_map<std::string, SuffixState>& suffixes, const NameKey& key,
                 std::string_view desired, const std::set<NameKey>& jsx) {
  if (cx.names.contains(key)) return;
  std::string base = sanitize_name(desired);
  if (!base.empty() && base[0] >= 'a' && base[0] <= 'z' && jsx.contains(key)) base[0] = static_cast<char>(base[0] - 'a' + 'A');
  if (is_reserved_word(base)) base += '_';
  const std::vector<std::uint32_t>* users = nullptr;
  if (auto it = cx.users.find(key); it != cx.users.end()) users = &it->second;
  auto taken = [&](const std::string& candidate) {
    ++cx.link_work;
    return cx.used_names.contains(candidate) || cx.reserved_names.contains(candidate);
  };
  auto shadowed = [&](const std::string& candidate) {
    if (users)
      for (auto m : *users) {
        ++cx.link_work;
        if (cx.module(m).nested_names.contains(candidate)) return true;
      }
    return false;
  };
  SuffixState& state = suffixes[base];
  std::optional<std::string> chosen;
  for (std::size_t i = 0; i < state.gaps.size();) {
    std::string candidate = with_suffix(base, state.gaps[i]);
    if (taken(candidate)) state.gaps.erase(state.gaps.begin() + static_cast<std::ptrdiff_t>(i));
    else if (shadowed(candidate)) ++i;
    else {
      state.gaps.erase(state.gaps.begin() + static_cast<std::ptrdiff_t>(i));
      chosen = std::move(candidate);
      break;
    }
  }
  while (!chosen) {
    std::string candidate = with_suffix(base, state.next++);
    if (taken(candidate)) continue;
    if (shadowed(candidate)) state.gaps.push_back(state.next - 1);
    else chosen = std::move(candidate);
  }
  cx.used_names.insert(*chosen);
  cx.names.emplace(key, std::move(*chosen));
}

}  // namespace

void assign_names(LinkContext& cx) {
  // Users were noted once per reference; each module is consulted once per key.
  for (auto& [key, list] : cx.users) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  std::unordered_map<std::string, SuffixState> suffixes;
  for (std::string_view r : {"Object", "Symbol", "Promise", "__lazy", "undefined", "NaN", "Infinity"})
    cx.reserved_names.emplace(r);
  const auto order = cx.emission_order();
  const auto jsx = jsx_element_keys(cx);
  for (auto m : order)
    for (const auto& name : cx.module(m).unresolved) cx.reserved_names.insert(name);

  for (auto m : order) {
    const auto& mod = cx.module(m);
    for (std::uint32_t s = 0; s < mod.statements.size(); ++s) {
      if (!cx.live_statements[m][s]) continue;
      for (auto b : mod.statements[s].declares) {
        NameKey key = NameKey::local(m, b);
        note_binding_user(cx, key, m);
        assign_name(cx, suffixes, key, mod.bindings[b].name, jsx);
      }
    }
  }
  for (auto m : order)
    if (cx.namespace_needed[m]) assign_name(cx, suffixes, NameKey::namespace_of(m), cx.module(m).module_name + "_ns", jsx);
  for (auto m : cx.lazy_modules) assign_name(cx, suffixes, NameKey::lazy_init(m), "init_" + cx.module(m).module_name, jsx);
  for (const auto& [specifier, name] : cx.externals) {
    NameKey key = NameKey::external(specifier, name);
    std::string desired;
    if (auto it = cx.preferred_names.find(key); it != cx.preferred_names.end()) desired = it->second;
    else desired = name.kind == ImportName::Kind::Named ? name.name : std::string("ext");
    assign_name(cx, suffixes, key, desired, jsx);
  }
}

std::string name_of(const LinkContext& cx, const NameKey& key) {
  auto it = cx.names.find(key);
  return it == cx.names.end() ? std::string("undefined") : it->second;
}

std::string binding_expr(const LinkContext& cx, const ResolvedBinding& r) {
  if (r.kind == ResolvedBinding::Kind::Missing) return "void 0";
  return name_of(cx, key_of(r));
}

}  // namespace compiler::link

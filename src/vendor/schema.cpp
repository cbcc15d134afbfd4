#include "src/vendor/schema.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "src/commands.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/vendor/schema_pattern.h"

namespace engine {

std::expected<JsonValue, std::string> read_json_document(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(fmt::format("{}: {}", path.string(), text.error().message()));
  auto doc = base::parse_json(*text);
  if (!doc) return std::unexpected(fmt::format("{}: invalid JSON: {}", path.string(), doc.error()));
  return std::move(*doc);
}

std::expected<JsonValue, std::string> read_json_file(const std::string& path) { return read_json_document(path); }

std::string format_schema_number(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc() || !std::isfinite(v)) return fmt::format("{}", v);
  // "-1.5e-07": the shortest digits that read back, then the power of ten of the first digit.
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  std::string_view exponent_text = sci.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const long whole = exponent + 1L;  // digits before the decimal point
  const long count = static_cast<long>(digits.size());
  if (whole <= 0) out += "0." + std::string(static_cast<size_t>(-whole), '0') + digits;
  else if (whole >= count) out += digits + std::string(static_cast<size_t>(whole - count), '0');
  else out += digits.substr(0, static_cast<size_t>(whole)) + "." + digits.substr(static_cast<size_t>(whole));
  return out;
}

bool schema_type_matches(std::string_view type, const JsonValue& v) {
  if (type == "string") return v.is_string();
  if (type == "boolean") return v.is_boolean();
  if (type == "array") return v.is_array();
  if (type == "object") return v.is_object();
  if (type == "null") return v.is_null();
  if (type == "number") return v.is_number();
  if (type == "integer") {
    if (v.is_number_integer()) return true;
    if (v.is_number_float()) {
      double d = v.get<double>();
      return std::isfinite(d) && d == std::floor(d);
    }
    return false;
  }
  return true;
}

namespace {

constexpr int kMaxRefChain = 256;

// A schema that loops back to itself through combinators without descending into the data never
// ends; `ref_chain` counts $ref resolutions since the last descent and stops the whole run.
struct Run {
  const JsonValue& root;
  std::vector<std::string>& top;
  bool aborted = false;
};

std::string display(const std::string& path) { return path.empty() ? "/" : path; }

std::string compact_without_quotes(const JsonValue& v) {
  std::string s = base::json_compact(v);
  std::erase(s, '"');
  return s;
}

void validate(Run& run, const JsonValue* schema, const JsonValue& value, const std::string& path,
              std::vector<std::string>& errors, int ref_chain);

// Only the number of errors matters to the callers; the messages are dropped.
std::vector<std::string> validate_into_fresh_list(Run& run, const JsonValue& schema, const JsonValue& value,
                                                  const std::string& path, int ref_chain) {
  std::vector<std::string> list;
  validate(run, &schema, value, path, list, ref_chain);
  return list;
}

const JsonValue* resolve_ref(const JsonValue& root, const std::string& ref) {
  const JsonValue* cur = &root;
  size_t i = 1;
  while (i <= ref.size()) {
    size_t slash = ref.find('/', i);
    std::string piece = ref.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (!piece.empty()) {
      if (!cur->is_object()) return nullptr;
      auto it = cur->find(piece);
      if (it == cur->end()) return nullptr;
      cur = &*it;
    }
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  return cur;
}

void validate(Run& run, const JsonValue* schema, const JsonValue& value, const std::string& path,
              std::vector<std::string>& errors, int ref_chain) {
  if (run.aborted) return;
  const auto d = display(path);
  if (schema->is_boolean()) {
    if (!schema->get<bool>()) errors.push_back(d + ": not allowed");
    return;
  }
  if (schema->is_object()) {
    auto r = schema->find("$ref");
    if (r != schema->end() && r->is_string() && r->get_ref<const std::string&>().starts_with("#")) {
      if (const JsonValue* target = resolve_ref(run.root, r->get<std::string>())) {
        if (++ref_chain > kMaxRefChain) {
          run.top.push_back(d + ": $ref recursion too deep");
          run.aborted = true;
          return;
        }
        schema = target;
      }
    }
  }
  if (!schema->is_object()) return;
  const JsonValue& s = *schema;
  auto member = [&](const char* k) -> const JsonValue* {
    auto it = s.find(k);
    return it == s.end() ? nullptr : &*it;
  };

  if (const JsonValue* type = member("type")) {
    bool tested = false, ok = false;
    if (type->is_string()) {
      tested = true;
      ok = schema_type_matches(type->get_ref<const std::string&>(), value);
    } else if (type->is_array()) {
      tested = true;
      for (const auto& t : *type)
        if (t.is_string() && schema_type_matches(t.get_ref<const std::string&>(), value)) ok = true;
    }
    if (tested && !ok) {
      errors.push_back(fmt::format("{}: must be {}", d, compact_without_quotes(*type)));
      return;
    }
  }
  if (const JsonValue* e = member("enum"); e && e->is_array()) {
    bool found = false;
    for (const auto& x : *e)
      if (base::json_equal(x, value)) found = true;
    if (!found) {
      std::string list;
      for (const auto& x : *e) list += (list.empty() ? "" : ", ") + base::json_compact(x);
      errors.push_back(fmt::format("{}: must be equal to one of the allowed values ({})", d, list));
    }
  }
  if (const JsonValue* c = member("const"); c && !base::json_equal(*c, value))
    errors.push_back(fmt::format("{}: must be equal to constant {}", d, base::json_compact(*c)));

  if (value.is_string()) {
    const auto& str = value.get_ref<const std::string&>();
    if (const JsonValue* ml = member("minLength"); ml && ml->is_number_integer()) {
      bool nonneg = ml->is_number_unsigned() || ml->get<std::int64_t>() >= 0;
      if (nonneg) {
        std::uint64_t limit = ml->get<std::uint64_t>();
        if (decode_utf8(str).size() < limit)
          errors.push_back(fmt::format("{}: must NOT have fewer than {} characters", d, limit));
      }
    }
    if (const JsonValue* pat = member("pattern"); pat && pat->is_string()) {
      if (pattern_matches(pat->get_ref<const std::string&>(), str) == PatternResult::DoesNotMatch)
        errors.push_back(fmt::format("{}: must match pattern \"{}\"", d, pat->get<std::string>()));
    }
  }
  if (value.is_number()) {
    double v = value.get<double>();
    if (const JsonValue* mn = member("minimum"); mn && mn->is_number() && mn->get<double>() > v)
      errors.push_back(fmt::format("{}: must be >= {}", d, format_schema_number(mn->get<double>())));
    if (const JsonValue* mx = member("maximum"); mx && mx->is_number() && v > mx->get<double>())
      errors.push_back(fmt::format("{}: must be <= {}", d, format_schema_number(mx->get<double>())));
  }
  if (value.is_array()) {
    if (const JsonValue* items = member("items")) {
      for (size_t i = 0; i < value.size(); ++i) {
        validate(run, items, value[i], path + "/" + std::to_string(i), errors, 0);
        if (run.aborted) return;
      }
    }
    if (const JsonValue* u = member("uniqueItems"); u && u->is_boolean() && u->get<bool>()) {
      bool done = false;
      for (size_t i = 0; i < value.size() && !done; ++i)
        for (size_t j = 0; j < i; ++j)
          if (base::json_equal(value[i], value[j])) {
            errors.push_back(fmt::format("{}: must NOT have duplicate items (item {} is a duplicate)", d, i));
            done = true;
            break;
          }
    }
  }
  if (value.is_object()) {
    if (const JsonValue* req = member("required"); req && req->is_array()) {
      for (const auto& name : *req)
        if (name.is_string() && !value.contains(name.get_ref<const std::string&>()))
          errors.push_back(fmt::format("{}: must have required property '{}'", d, name.get<std::string>()));
    }
    const JsonValue* props = member("properties");
    const JsonValue* extra = member("additionalProperties");
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string child = path + "/" + it.key();
      if (props && props->is_object() && props->contains(it.key())) {
        validate(run, &(*props)[it.key()], it.value(), child, errors, 0);
      } else if (extra && extra->is_object()) {
        validate(run, extra, it.value(), child, errors, 0);
      } else if (extra && extra->is_boolean() && !extra->get<bool>()) {
        errors.push_back(fmt::format("{}: must NOT have additional properties ('{}')", d, it.key()));
      }
      if (run.aborted) return;
    }
  }
  if (const JsonValue* all = member("allOf"); all && all->is_array()) {
    for (const auto& sub : *all) {
      validate(run, &sub, value, path, errors, ref_chain);
      if (run.aborted) return;
    }
  }
  if (const JsonValue* any = member("anyOf"); any && any->is_array()) {
    bool ok = false;
    for (const auto& sub : *any) {
      bool clean = validate_into_fresh_list(run, sub, value, path, ref_chain).empty();
      if (run.aborted) return;
      if (clean) { ok = true; break; }
    }
    if (!ok) errors.push_back(d + ": must match a schema in anyOf");
  }
  if (const JsonValue* one = member("oneOf"); one && one->is_array()) {
    size_t passing = 0;
    for (const auto& sub : *one) {
      if (validate_into_fresh_list(run, sub, value, path, ref_chain).empty()) ++passing;
      if (run.aborted) return;
    }
    if (passing != 1) errors.push_back(d + ": must match exactly one schema in oneOf");
  }
  if (const JsonValue* n = member("not")) {
    bool clean = validate_into_fresh_list(run, *n, value, path, ref_chain).empty();
    if (run.aborted) return;
    if (clean) errors.push_back(d + ": must NOT be valid");
  }
  if (const JsonValue* cond = member("if")) {
    bool clean = validate_into_fresh_list(run, *cond, value, path, ref_chain).empty();
    if (run.aborted) return;
    if (const JsonValue* branch = member(clean ? "then" : "else"))
      validate(run, branch, value, path, errors, ref_chain);
  }
}

}  // namespace

void validate_schema(const JsonValue& root, const JsonValue& schema, const JsonValue& value, const std::string& path,
                     std::vector<std::string>& errors) {
  Run run{root, errors};
  validate(run, &schema, value, path, errors, 0);
}

int run_validate_schema_command(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    log_error_text("Validate", "usage: engine validate-schema <schema.json> <data.json>");
    return 1;
  }
  auto schema = read_json_file(args[0]);
  auto data = read_json_file(args[1]);
  if (!schema) {
    log_error("Validate", schema.error());
    return 1;
  }
  if (!data) {
    log_error("Validate", data.error());
    return 1;
  }
  std::vector<std::string> errors;
  validate_schema(*schema, *schema, *data, "", errors);
  std::fflush(stdout);
  for (const auto& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  return errors.empty() ? 0 : 1;
}

}  // namespace engine

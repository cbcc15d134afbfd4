#include "src/vendor/schema.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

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

// A schema that loops back to itself through combinators without descending into the data never
// ends; the ref chain counts $ref resolutions since the last descent and stops the whole run.
constexpr int kMaxRefChain = 256;
// Evaluation keeps its own stack, so nesting costs memory, not the program's stack. The bound
// keeps that memory in check; ordinary schemas and documents stay far below it.
constexpr int kMaxEvaluationDepth = 100000;

std::string display(const std::string& path) { return path.empty() ? "/" : path; }

std::string compact_without_quotes(const JsonValue& v) {
  std::string s = base::json_compact(v);
  std::erase(s, '"');
  return s;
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

// How a sub-evaluation hands its messages to the evaluation that started it.
enum class Link : std::uint8_t {
  Root,
  Same,     // into the same list, at the same place in the data (allOf, then, else)
  Descend,  // into the same list, for an element or member of the value (items, properties)
  Fresh,    // into a fresh list of which only emptiness counts (anyOf, oneOf, not, if)
};

// Where an evaluation resumes after a sub-evaluation has ended.
enum class Stage : std::uint8_t { Start, Items, Members, AllOf, AnyOf, OneOf, Not, If, Done };

// A data level under way: the element index or member name below the place `parent`; the first
// place holds the instance path validation started at.
struct Place {
  size_t parent;
  std::string key;
};

struct Frame {
  const JsonValue* schema;  // as given, then the schema in force after the $ref step
  const JsonValue* value;
  size_t path;  // index of its place in the data
  Link link;
  bool fresh;  // messages are dropped: only whether there is one matters
  int ref_chain;
  int depth;
  size_t first_message;  // the top list's size when the evaluation began
  // The highest ref chain reached below at this data level and the deepest nesting reached below:
  // what the evaluation needed of the two bounds.
  int peak_ref = ref_chain;
  int peak_depth = depth;
  Stage stage = Stage::Start;
  bool resolved_ref = false;
  bool recalled = false;
  bool failed = false;        // this evaluation, or one it started into its list, added a message
  bool child_failed = false;  // the result of the fresh sub-evaluation that just ended
  bool awaiting = false;      // a fresh sub-evaluation of the current stage is under way
  bool matched = false;
  size_t index = 0;
  size_t passing = 0;
  const JsonValue* items = nullptr;
  const JsonValue* properties = nullptr;
  const JsonValue* additional = nullptr;
  const JsonValue* all_of = nullptr;
  const JsonValue* any_of = nullptr;
  const JsonValue* one_of = nullptr;
  const JsonValue* not_schema = nullptr;
  const JsonValue* if_schema = nullptr;
  const JsonValue* then_schema = nullptr;
  const JsonValue* else_schema = nullptr;
};

// The outcome of an earlier evaluation of a $ref target against a data value. Besides the two, an
// evaluation depends only on the ref chain and the depth it starts at (the value fixes the path,
// and nothing else carries over between evaluations), and on those only through the bounds: the
// outcome holds again wherever the same headroom is left.
struct Outcome {
  bool failed;
  bool kept_messages;  // evaluated into the top list: its messages are top[first, first + count)
  int ref_headroom;
  int depth_headroom;
  size_t first;
  size_t count;
};

struct PairHash {
  size_t operator()(const std::pair<const JsonValue*, const JsonValue*>& p) const {
    return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
  }
};

// Runs the evaluation over its own stack of frames. Only the targets of $ref are shared between
// places of the schema, so only their outcomes are remembered: that keeps anyOf, oneOf, not and
// allOf over shared definitions polynomial, with the messages of a plain evaluation.
class Evaluator {
 public:
  Evaluator(const JsonValue& root, std::vector<std::string>& top) : root_(root), top_(top) {}

  SchemaWork run(const JsonValue& schema, const JsonValue& value, const std::string& path) {
    places_.push_back(Place{0, path});
    frames_.push_back(Frame{&schema, &value, 0, Link::Root, false, 0, 1, top_.size()});
    while (!frames_.empty() && !aborted_) {
      if (!advance(frames_.back())) finish();
    }
    return work_;
  }

 private:
  // The display path of a place: built from its pieces only for a message.
  std::string where(size_t place) const {
    std::vector<const std::string*> pieces;
    for (size_t i = place; i != 0; i = places_[i].parent) pieces.push_back(&places_[i].key);
    std::string path = places_[0].key;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) path += "/" + **it;
    return display(path);
  }

  void abort(std::string message) {
    top_.push_back(std::move(message));
    aborted_ = true;
  }

  template <class Make>
  void report(Frame& f, Make&& make) {
    f.failed = true;
    if (!f.fresh) top_.push_back(make());
  }

  // Starts a sub-evaluation; the frame `parent` must not be used after it.
  void start(const Frame& parent, const JsonValue* schema, const JsonValue* value, Link link, std::string_view key) {
    size_t path = parent.path;
    if (link == Link::Descend) {
      places_.push_back(Place{parent.path, std::string(key)});
      path = places_.size() - 1;
    }
    const int depth = parent.depth + 1;
    if (depth > kMaxEvaluationDepth) {
      abort(where(path) + ": schema evaluation too deep");
      return;
    }
    frames_.push_back(Frame{schema, value, path, link, parent.fresh || link == Link::Fresh,
                            link == Link::Descend ? 0 : parent.ref_chain, depth, top_.size()});
  }

  bool recall(Frame& f) {
    auto it = memo_.find({f.schema, f.value});
    if (it == memo_.end()) return false;
    const Outcome& o = it->second;
    if (f.ref_chain + o.ref_headroom > kMaxRefChain || f.depth + o.depth_headroom > kMaxEvaluationDepth) return false;
    if (!f.fresh && o.failed && !o.kept_messages) return false;
    if (!f.fresh)
      for (size_t i = o.first; i < o.first + o.count; ++i) {
        std::string copy = top_[i];
        top_.push_back(std::move(copy));
      }
    f.failed = o.failed;
    f.peak_ref = f.ref_chain + o.ref_headroom;
    f.peak_depth = f.depth + o.depth_headroom;
    f.recalled = true;
    return true;
  }

  void finish() {
    Frame done = frames_.back();
    frames_.pop_back();
    if (done.link == Link::Descend) places_.pop_back();
    if (done.resolved_ref && !done.recalled)
      memo_[{done.schema, done.value}] = Outcome{done.failed,          !done.fresh,
                                                 done.peak_ref - done.ref_chain, done.peak_depth - done.depth,
                                                 done.first_message,   top_.size() - done.first_message};
    if (frames_.empty()) return;
    Frame& parent = frames_.back();
    parent.peak_depth = std::max(parent.peak_depth, done.peak_depth);
    if (done.link != Link::Descend) parent.peak_ref = std::max(parent.peak_ref, done.peak_ref);
    if (done.link == Link::Fresh) parent.child_failed = done.failed;
    else parent.failed = parent.failed || done.failed;
  }

  // A member by name. A "properties" or "required" list meets every member of the value, so large
  // objects get an index of their names, built once: the lookups cost the sizes, not their product.
  const JsonValue* find_member(const JsonValue& object, const std::string& name) {
    constexpr size_t kScanned = 16;
    if (object.size() <= kScanned) {
      work_.scanned_members += object.size();
      auto it = object.find(name);
      return it == object.end() ? nullptr : &*it;
    }
    auto [index, fresh] = member_index_.try_emplace(&object);
    if (fresh) {
      work_.scanned_members += object.size();
      for (auto it = object.begin(); it != object.end(); ++it) index->second.emplace(it.key(), &it.value());
    }
    ++work_.scanned_members;
    auto found = index->second.find(name);
    return found == index->second.end() ? nullptr : found->second;
  }

  // The steps that start no sub-evaluation; false when the evaluation ends with them.
  bool enter(Frame& f) {
    ++work_.evaluations;
    auto d = [&] { return where(f.path); };
    if (f.schema->is_boolean()) {
      if (!f.schema->get<bool>()) report(f, [&] { return d() + ": not allowed"; });
      return false;
    }
    if (f.schema->is_object()) {
      auto r = f.schema->find("$ref");
      if (r != f.schema->end() && r->is_string() && r->get_ref<const std::string&>().starts_with("#")) {
        if (const JsonValue* target = resolve_ref(root_, r->get<std::string>())) {
          if (++f.ref_chain > kMaxRefChain) {
            abort(d() + ": $ref recursion too deep");
            return false;
          }
          f.peak_ref = f.ref_chain;
          f.schema = target;
          f.resolved_ref = true;
          if (recall(f)) return false;
        }
      }
    }
    if (!f.schema->is_object()) return false;
    const JsonValue& s = *f.schema;
    const JsonValue& value = *f.value;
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
        report(f, [&] { return fmt::format("{}: must be {}", d(), compact_without_quotes(*type)); });
        return false;
      }
    }
    if (const JsonValue* e = member("enum"); e && e->is_array()) {
      bool found = false;
      for (const auto& x : *e)
        if (base::json_equal(x, value)) found = true;
      if (!found)
        report(f, [&] {
          std::string list;
          for (const auto& x : *e) list += (list.empty() ? "" : ", ") + base::json_compact(x);
          return fmt::format("{}: must be equal to one of the allowed values ({})", d(), list);
        });
    }
    if (const JsonValue* c = member("const"); c && !base::json_equal(*c, value))
      report(f, [&] { return fmt::format("{}: must be equal to constant {}", d(), base::json_compact(*c)); });

    if (value.is_string()) {
      const auto& str = value.get_ref<const std::string&>();
      if (const JsonValue* ml = member("minLength"); ml && ml->is_number_integer()) {
        bool nonneg = ml->is_number_unsigned() || ml->get<std::int64_t>() >= 0;
        if (nonneg) {
          std::uint64_t limit = ml->get<std::uint64_t>();
          if (decode_utf8(str).size() < limit)
            report(f, [&] { return fmt::format("{}: must NOT have fewer than {} characters", d(), limit); });
        }
      }
      if (const JsonValue* pat = member("pattern"); pat && pat->is_string()) {
        if (pattern_matches(pat->get_ref<const std::string&>(), str) == PatternResult::DoesNotMatch)
          report(f, [&] { return fmt::format("{}: must match pattern \"{}\"", d(), pat->get<std::string>()); });
      }
    }
    if (value.is_number()) {
      double v = value.get<double>();
      if (const JsonValue* mn = member("minimum"); mn && mn->is_number() && mn->get<double>() > v)
        report(f, [&] { return fmt::format("{}: must be >= {}", d(), format_schema_number(mn->get<double>())); });
      if (const JsonValue* mx = member("maximum"); mx && mx->is_number() && v > mx->get<double>())
        report(f, [&] { return fmt::format("{}: must be <= {}", d(), format_schema_number(mx->get<double>())); });
    }
    f.items = member("items");
    f.properties = member("properties");
    f.additional = member("additionalProperties");
    f.all_of = member("allOf");
    f.any_of = member("anyOf");
    f.one_of = member("oneOf");
    f.not_schema = member("not");
    f.if_schema = member("if");
    f.then_schema = member("then");
    f.else_schema = member("else");
    return true;
  }

  // The array checks after "items" and the "required" check, before the members are visited.
  void after_items(Frame& f) {
    const JsonValue& s = *f.schema;
    const JsonValue& value = *f.value;
    if (value.is_array()) {
      auto u = s.find("uniqueItems");
      if (u != s.end() && u->is_boolean() && u->get<bool>()) {
        // The first element equal to an earlier one; only elements of the same hash are compared.
        std::unordered_map<size_t, std::vector<size_t>> seen;
        bool done = false;
        for (size_t i = 0; i < value.size() && !done; ++i) {
          auto& same_hash = seen[base::json_hash(value[i])];
          for (size_t j : same_hash) {
            ++work_.comparisons;
            if (base::json_equal(value[i], value[j])) {
              report(f, [&] {
                return fmt::format("{}: must NOT have duplicate items (item {} is a duplicate)",
                                   where(f.path), i);
              });
              done = true;
              break;
            }
          }
          same_hash.push_back(i);
        }
      }
    }
    if (value.is_object()) {
      auto req = s.find("required");
      if (req != s.end() && req->is_array()) {
        for (const auto& name : *req)
          if (name.is_string() && !find_member(value, name.get_ref<const std::string&>()))
            report(f, [&] {
              return fmt::format("{}: must have required property '{}'", where(f.path),
                                 name.get<std::string>());
            });
      }
    }
  }

  // Runs the frame's steps on from where it stopped; true when it started a sub-evaluation.
  bool advance(Frame& f) {
    switch (f.stage) {
      case Stage::Start:
        if (!enter(f)) return false;
        f.stage = Stage::Items;
        [[fallthrough]];
      case Stage::Items:
        if (f.items && f.value->is_array() && f.index < f.value->size()) {
          const size_t i = f.index++;
          start(f, f.items, &(*f.value)[i], Link::Descend, std::to_string(i));
          return true;
        }
        after_items(f);
        f.stage = Stage::Members;
        f.index = 0;
        [[fallthrough]];
      case Stage::Members:
        if (f.value->is_object()) {
          const auto& members = f.value->get_ref<const JsonValue::object_t&>();
          while (f.index < members.size()) {
            const auto& [key, child] = *(members.begin() + static_cast<std::ptrdiff_t>(f.index++));
            if (f.properties && f.properties->is_object()) {
              if (const JsonValue* p = find_member(*f.properties, key)) {
                start(f, p, &child, Link::Descend, key);
                return true;
              }
            }
            if (f.additional && f.additional->is_object()) {
              start(f, f.additional, &child, Link::Descend, key);
              return true;
            }
            if (f.additional && f.additional->is_boolean() && !f.additional->get<bool>())
              report(f, [&] {
                return fmt::format("{}: must NOT have additional properties ('{}')", where(f.path), key);
              });
          }
        }
        f.stage = Stage::AllOf;
        f.index = 0;
        [[fallthrough]];
      case Stage::AllOf:
        if (f.all_of && f.all_of->is_array() && f.index < f.all_of->size()) {
          start(f, &(*f.all_of)[f.index++], f.value, Link::Same, {});
          return true;
        }
        f.stage = Stage::AnyOf;
        f.index = 0;
        [[fallthrough]];
      case Stage::AnyOf:
        if (f.any_of && f.any_of->is_array()) {
          if (f.awaiting) {
            f.awaiting = false;
            f.matched = !f.child_failed;
          }
          if (!f.matched && f.index < f.any_of->size()) {
            f.awaiting = true;
            start(f, &(*f.any_of)[f.index++], f.value, Link::Fresh, {});
            return true;
          }
          if (!f.matched) report(f, [&] { return where(f.path) + ": must match a schema in anyOf"; });
        }
        f.stage = Stage::OneOf;
        f.index = 0;
        [[fallthrough]];
      case Stage::OneOf:
        if (f.one_of && f.one_of->is_array()) {
          if (f.awaiting) {
            f.awaiting = false;
            if (!f.child_failed) ++f.passing;
          }
          if (f.index < f.one_of->size()) {
            f.awaiting = true;
            start(f, &(*f.one_of)[f.index++], f.value, Link::Fresh, {});
            return true;
          }
          if (f.passing != 1)
            report(f, [&] { return where(f.path) + ": must match exactly one schema in oneOf"; });
        }
        f.stage = Stage::Not;
        [[fallthrough]];
      case Stage::Not:
        if (f.not_schema) {
          if (!f.awaiting) {
            f.awaiting = true;
            start(f, f.not_schema, f.value, Link::Fresh, {});
            return true;
          }
          f.awaiting = false;
          if (!f.child_failed) report(f, [&] { return where(f.path) + ": must NOT be valid"; });
        }
        f.stage = Stage::If;
        [[fallthrough]];
      case Stage::If:
        if (f.if_schema) {
          if (!f.awaiting) {
            f.awaiting = true;
            start(f, f.if_schema, f.value, Link::Fresh, {});
            return true;
          }
          f.awaiting = false;
          f.stage = Stage::Done;
          if (const JsonValue* branch = f.child_failed ? f.else_schema : f.then_schema) {
            start(f, branch, f.value, Link::Same, {});
            return true;
          }
        }
        f.stage = Stage::Done;
        [[fallthrough]];
      case Stage::Done:
        break;
    }
    return false;
  }

  const JsonValue& root_;
  std::vector<std::string>& top_;
  std::vector<Frame> frames_;
  std::vector<Place> places_;  // the data levels under way
  std::unordered_map<std::pair<const JsonValue*, const JsonValue*>, Outcome, PairHash> memo_;
  std::unordered_map<const JsonValue*, std::unordered_map<std::string_view, const JsonValue*>> member_index_;
  bool aborted_ = false;
  SchemaWork work_;
};

}  // namespace

SchemaWork validate_schema(const JsonValue& root, const JsonValue& schema, const JsonValue& value,
                           const std::string& path, std::vector<std::string>& errors) {
  return Evaluator(root, errors).run(schema, value, path);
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

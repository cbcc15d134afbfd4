/*
 * Vendors one library from a registry into the application in the current folder. run_add_command
 * parses the arguments, finds the registry, picks the entry and checks its file paths, then runs
 * three steps in order: place_files puts the files on disk, update_orvane_json records the library
 * and hands back the changed document, and update_entry_page takes the page name from that
 * document and inserts the tags. Errors travel up as strings and the first one ends the run,
 * leaving what earlier steps wrote in place. In a dry run the steps print their actions instead of
 * writing.
 */
#include "src/vendor/add.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/build/plugin_host.h"
#include "src/commands.h"
#include "src/core/config.h"
#include "src/core/fsutil.h"
#include "src/vendor/schema.h"
#include "src/vendor/schema_pattern.h"

namespace engine {
namespace {

constexpr std::string_view kUsage =
    "Usage: orvane add <lib-id> [options]\n"
    "\n"
    "Vendor a third-party UMD/global script from Orvane/cli/legacy-libs/registry.json into the\n"
    "current Orvane app (files under vendor/<id>/, legacyLibraries[] in orvane.json, index.html hooks).\n"
    "\n"
    "First-party Orvane plugins (orvane-fs, orvane-style, orvane-router, orvane-t2t):\n"
    "  Use orvane install (populates ~/.orvane/plugins/) and orvane new / manual copy into ./plugins/.\n"
    "  orvane add does not install plugin packages.\n"
    "\n"
    "Options:\n"
    "  --list              List UMD/global library ids from the registry\n"
    "  --registry <path>   Override registry.json location\n"
    "  --force             Re-download / overwrite vendored files and refresh manifest hooks\n"
    "  --dry-run           Print actions without writing files\n"
    "  -h, --help          Show this message\n"
    "\n"
    "Examples:\n"
    "  orvane add dayjs\n"
    "  orvane add echarts --force\n"
    "  orvane add --list\n";

// The placeholder takes the library id. The text is passed through fmt::runtime, so its format is
// checked when the message is built, not at compile time.
constexpr std::string_view kFirstParty =
    "{} is a first-party Orvane plugin. Use orvane install and copy from ~/.orvane/plugins/, not orvane add.";

using Result = std::expected<void, std::string>;

// Flushes after each text, so that it shows at once even when stdout is a pipe or a file.
void out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Folds a non-object, a missing member and a non-string value into the empty string. Callers that
// must tell these from a present empty string test the member themselves.
std::string json_string_field(const JsonValue& v, const char* name) {
  if (!v.is_object()) return {};
  auto it = v.find(name);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first bare word becomes the library id and further ones are ignored. An unknown dash option
// fails the whole parse, so --help followed by a bad option is still an error.
std::expected<AddOptions, std::string> parse_add_options(const std::vector<std::string>& args) {
  AddOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--list") o.list = true;
    else if (a == "--dry-run") o.dry_run = true;
    else if (a == "--force") o.force = true;
    else if (a == "--registry") {
      // The next argument is taken as the path whatever it looks like, so "--registry --force"
      // names a file called --force. As the last argument, the option clears a path given earlier.
      if (i + 1 < args.size()) o.registry = args[++i];
      else o.registry.reset();
    } else if (a.starts_with("--registry=")) o.registry = a.substr(11);
    else if (a.starts_with("-")) return std::unexpected(fmt::format("Unknown option: {}", a));
    else if (!o.lib_id) o.lib_id = a;
  }
  return o;
}

// Tries the places in order of precedence: the option, the environment variable, the home folder,
// then the folder of the running binary. The first regular file wins, so an option naming a
// missing file falls through to the next place without a message.
std::optional<fs::path> locate_registry(const AddOptions& o) {
  std::vector<fs::path> candidates;
  if (o.registry) candidates.emplace_back(*o.registry);
  if (const char* env = std::getenv("ORVANE_LEGACY_REGISTRY")) candidates.emplace_back(env);
  candidates.push_back(orvane_home() / "legacy-libs/registry.json");
  std::error_code ec;
  // /proc/self/exe is the Linux link to the running binary. A binary at /opt/x/bin/tool gives
  // /opt/x/bin/../legacy-libs/registry.json; if the link cannot be read, this place is left out.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) candidates.push_back(exe.parent_path() / "../legacy-libs/registry.json");
  for (const auto& c : candidates) {
    // An empty "--registry=" or an empty environment variable ends up here.
    if (c.empty()) continue;
    std::error_code e;
    if (fs::is_regular_file(c, e)) return c;
  }
  return std::nullopt;
}

// Registry values go into HTML attributes and comments: escape what could end them.
std::string html_escape(std::string_view s) {
  std::string r;
  for (char c : s) {
    // Each input character is looked at once, so the ampersand of an added entity is not escaped
    // again. Single quotes stay as they are, which suits the tags built here because their
    // attributes use double quotes.
    switch (c) {
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      default: r += c;
    }
  }
  return r;
}

// When signaled is set, code holds the signal number instead of an exit status: 9 reads as
// "signal: 9 (SIGKILL)".
std::string describe_exit(const ProcessExit& e) {
  if (!e.signaled) return fmt::format("exit status: {}", e.code);
  std::string s = fmt::format("signal: {}", e.code);
  // sigabbrev_np is a GNU extension that gives the name without its SIG prefix, or null for an
  // unknown number; then only the number is shown.
  if (const char* name = sigabbrev_np(e.code)) s += fmt::format(" (SIG{})", name);
  if (e.core_dumped) s += " (core dumped)";
  return s;
}

// The name lies in the destination's own folder, so the later rename stays within one file system.
// The process id keeps two runs apart: vendor/x.js in process 42 becomes
// vendor/x.js.orvane-tmp-42.
fs::path temp_beside(const fs::path& dest) {
  fs::path t = dest;
  t += fmt::format(".orvane-tmp-{}", getpid());
  return t;
}

// Takes the files one after another: a copy from the mirror beside the registry if there is one,
// else a download that tries the URLs in order until one succeeds. The first file that fails ends
// the loop, and files placed before it stay. The paths must already have passed the check in
// run_add_command.
Result place_files(const JsonValue& entry, const fs::path& registry_dir, const fs::path& cwd,
                   const std::vector<std::string>& urls, const AddOptions& o) {
  const std::string id = json_string_field(entry, "id");
  for (const auto& file : entry["files"]) {
    const std::string path = json_string_field(file, "path");
    const fs::path dest = cwd / path;
    std::error_code ec;
    // Applies to a dry run as well, so it reports the same refusal as a real run.
    if (!o.force && fs::exists(dest, ec))
      return std::unexpected(fmt::format("Already vendored at {}. Pass --force to overwrite.", path));
    // The mirror folder is itself called vendor, so the prefix is dropped to avoid doubling it:
    // vendor/a/a.js is looked up as vendor/a/a.js under the registry folder, not as
    // vendor/vendor/a/a.js.
    std::string_view rest = path;
    if (rest.starts_with("vendor/")) rest.remove_prefix(7);
    const fs::path mirror = registry_dir / "vendor" / std::string(rest);
    // A mirrored file is preferred to the network. Failing to read or write it ends the run; the
    // URLs are not tried instead.
    if (fs::exists(mirror, ec)) {
      if (o.dry_run) {
        out(fmt::format("[dry-run] copy {} -> {}\n", mirror.string(), dest.string()));
        continue;
      }
      fs::create_directories(dest.parent_path(), ec);
      if (ec) return std::unexpected(ec.message());
      auto bytes = read_file_bytes(mirror);
      if (!bytes) return std::unexpected(fmt::format("{}: {}", dest.string(), bytes.error().message()));
      if (auto w = write_file_atomic(dest, *bytes); !w)
        return std::unexpected(fmt::format("{}: {}", dest.string(), w.error().message()));
      continue;
    }
    // Holds the message of the last URL tried; those of earlier attempts are overwritten.
    std::string failure;
    bool placed = false;
    // One temporary name serves all URLs of a file, since the attempts run one after another.
    const fs::path tmp = temp_beside(dest);
    for (const auto& url : urls) {
      if (o.dry_run) {
        out(fmt::format("[dry-run] fetch {} -> {}\n", url, dest.string()));
        // Counts as placed, so a dry run prints the first URL only and not the fallbacks.
        placed = true;
        break;
      }
      fs::create_directories(dest.parent_path(), ec);
      if (ec) return std::unexpected(ec.message());
      auto curl = find_in_path("curl");
      if (!curl) {
        failure = fmt::format("cannot run curl ({}); install curl or vendor the file by hand",
                              std::make_error_code(std::errc::no_such_file_or_directory).message());
        continue;
      }
      // The download goes to a temporary file, so a failure never truncates a vendored file.
      auto r = run_process_exit(fs::absolute(*curl), {"-fsSL", "--retry", "2", "--proto", "=http,https", "-o",
                                                      tmp.string(), "--", url});
      // An error here means that curl could not be run at all. A curl that ran and failed is
      // handled below through its exit status.
      if (!r) {
        failure = fmt::format("cannot run curl ({}); install curl or vendor the file by hand", r.error().message());
        continue;
      }
      // The -f option makes curl exit with a non-zero status on an HTTP error, so an error page is
      // not taken for the library.
      if (!r->signaled && r->code == 0) {
        fs::rename(tmp, dest, ec);
        if (ec) {
          fs::remove(tmp, ec);
          return std::unexpected(fmt::format("{}: {}", dest.string(), ec.message()));
        }
        placed = true;
        break;
      }
      failure = fmt::format("curl exited with {} for {}", describe_exit(*r), url);
    }
    if (!placed) {
      // Clears what a failed attempt may have left. A temporary file that was never created is no
      // error for remove.
      fs::remove(tmp, ec);
      return std::unexpected(fmt::format("Failed to download {}: {}", id, failure));
    }
  }
  return {};
}

// Turns a member of the object form of legacyLibraries into a list entry: "a": {"version": "1"}
// becomes {"id": "a", "version": "1"}. The id is set first, so an id inside the value replaces the
// member name. A value that is no object gives an entry with the id alone.
JsonValue legacy_entry_from_member(const std::string& name, const JsonValue& value) {
  JsonValue e = JsonValue::object();
  e["id"] = name;
  if (value.is_object())
    for (auto it = value.begin(); it != value.end(); ++it) e[it.key()] = it.value();
  return e;
}

std::string id_of(const JsonValue& e) { return json_string_field(e, "id"); }

// Byte order of the ids; an entry without a string id sorts as the empty id.
bool compare_registry_ids(const JsonValue& a, const JsonValue& b) { return id_of(a) < id_of(b); }

// The string ids of the entries, in order; entries without one are skipped.
std::vector<std::string> registry_ids(const JsonValue& entries) {
  std::vector<std::string> ids;
  for (const auto& e : entries)
    if (e.is_object() && e.contains("id") && e["id"].is_string()) ids.push_back(e["id"].get<std::string>());
  return ids;
}

// Merges the entry into legacyLibraries, extends build.scripts where a static build asks for it
// and writes the whole document back. doc_out receives the changed document, in a dry run too, and
// is left untouched on an error.
Result update_orvane_json(const fs::path& cwd, const JsonValue& entry, const AddOptions& o, JsonValue& doc_out) {
  const fs::path file = cwd / "orvane.json";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::unexpected(std::string("orvane.json not found in the current directory."));
  auto doc = read_json_document(file);
  if (!doc) return std::unexpected(doc.error());
  JsonValue& d = *doc;
  // A file holding just null counts as an empty object; other values that are no object are
  // refused rather than replaced.
  if (d.is_null()) d = JsonValue::object();
  if (!d.is_object()) return std::unexpected(fmt::format("{}: the top level is not a JSON object", file.string()));
  const std::string id = id_of(entry);

  // Collects copies of the entries from either form, array or object. The result is stored as an
  // array, so the object form is converted on the first run.
  std::vector<JsonValue> list;
  if (auto it = d.find("legacyLibraries"); it != d.end()) {
    if (it->is_array()) list.assign(it->begin(), it->end());
    else if (it->is_object())
      for (auto m = it->begin(); m != it->end(); ++m) list.push_back(legacy_entry_from_member(m.key(), m.value()));
  }
  JsonValue fresh_entry = JsonValue::object();
  fresh_entry["id"] = id;
  fresh_entry["source"] = "vendor";
  // An entry without a version is recorded with null, so the member is present either way.
  fresh_entry["version"] = entry.contains("version") ? entry["version"] : JsonValue();
  auto existing = std::find_if(list.begin(), list.end(), [&](const JsonValue& e) {
    return e.is_object() && e.contains("id") && e["id"].is_string() && e["id"] == id;
  });
  if (existing != list.end()) {
    // Overwrites only id, source and version; other members of an entry already in the list are
    // kept.
    for (auto m = fresh_entry.begin(); m != fresh_entry.end(); ++m) (*existing)[m.key()] = m.value();
  } else {
    list.push_back(fresh_entry);
  }
  // Being stable, the sort keeps entries with equal ids, such as several without one, in their
  // former order.
  std::stable_sort(list.begin(), list.end(), compare_registry_ids);
  d["legacyLibraries"] = JsonValue(list);

  const JsonValue* mode = top_level_member(d, "mode");
  const JsonValue* static_build = json_pointer_get(entry, "/orvaneJson/hooks/staticBuild");
  // Both sides must agree: the application is in static mode and the registry entry asks for its
  // scripts to be appended. Otherwise build is left as it is.
  if (mode && *mode == "static" && static_build && *static_build == "append-scripts") {
    if (!d.contains("build") || !d["build"].is_object()) d["build"] = JsonValue::object();
    JsonValue scripts = d["build"].contains("scripts") && d["build"]["scripts"].is_array() ? d["build"]["scripts"]
                                                                                          : JsonValue::array();
    for (const auto& f : entry["files"]) {
      if (!f.is_object() || !f.contains("role") || f["role"] != "script") continue;
      JsonValue p = json_string_field(f, "path");
      // Paths already listed are not appended again, so adding the same library twice leaves the
      // list unchanged.
      if (std::find(scripts.begin(), scripts.end(), p) == scripts.end()) scripts.push_back(p);
    }
    d["build"]["scripts"] = scripts;
  }
  // A dry run goes through all the reading and merging above, so it also reports a missing or
  // malformed orvane.json; only the write is left out.
  if (o.dry_run) {
    out(fmt::format("[dry-run] update orvane.json legacyLibraries[] ({})\n", id));
  } else if (auto w = write_file_atomic(file, base::json_pretty(d) + "\n"); !w) {
    return std::unexpected(fmt::format("{}: {}", file.string(), w.error().message()));
  }
  doc_out = std::move(d);
  return {};
}

// Length of the Unicode White_Space character starting at `s[i]`, or 0.
size_t white_space_len(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  // Four bytes are the longest UTF-8 sequence, so the slice holds the whole character without
  // decoding the rest of the page.
  auto cp = decode_utf8(s.substr(i, 4));
  if (cp.empty() || cp[0] < 0x80) return 0;
  char32_t u = cp[0];
  bool ws = u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
            u == 0x202F || u == 0x205F || u == 0x3000;
  if (!ws) return 0;
  // The byte length in UTF-8: U+00A0 lies below 0x800 and takes two bytes, U+3000 takes three. No
  // character in the list is high enough to need four.
  return u < 0x800 ? 2 : 3;
}

// The link or script tag of one file; `id` comes escaped.
std::string legacy_lib_tag(const JsonValue& f, std::string_view id) {
  const std::string path = html_escape(json_string_field(f, "path"));
  const bool has_integrity = f.is_object() && f.contains("integrity") && f["integrity"].is_string();
  const std::string integrity =
      has_integrity ? fmt::format(" integrity=\"{}\"", html_escape(json_string_field(f, "integrity"))) : "";
  // A role other than "style", or none at all, gives a script tag.
  if (json_string_field(f, "role") == "style")
    return fmt::format("<link rel=\"stylesheet\" href=\"{}\" data-orvane-legacy-lib=\"{}\"{}>", path, id, integrity);
  // With defer the browser runs the scripts after parsing the page but in document order, so the
  // order of files in the registry entry is also their order of execution.
  return fmt::format("<script src=\"{}\" defer data-orvane-legacy-lib=\"{}\"{}></script>", path, id, integrity);
}

// Removes earlier blocks of the same library before inserting a new one, so repeated runs do not
// pile up tags. A missing page, an unknown placement or a missing insertion point prints a notice
// and counts as success with the page unwritten; only a failed read or write is an error.
Result update_entry_page(const fs::path& cwd, const JsonValue& entry, const JsonValue& doc, const AddOptions& o) {
  const JsonValue* load = json_pointer_get(entry, "/orvaneJson/hooks/load");
  // Without a string at hooks.load, the tags go before the end of the head.
  const std::string placement = load && load->is_string() ? load->get<std::string>() : "indexHtml:head";
  if (placement == "static:scripts") return {};
  const std::string page_name = doc.is_object() && doc.contains("entry") && doc["entry"].is_string()
                                    ? doc["entry"].get<std::string>()
                                    : "index.html";
  const fs::path page = cwd / page_name;
  std::error_code ec;
  if (!fs::is_regular_file(page, ec)) {
    out(fmt::format("Skip index.html injection ({} not found).\n", page_name));
    return {};
  }
  auto text_r = read_text_file(page);
  if (!text_r) return std::unexpected(text_r.error().message());
  std::string text = std::move(*text_r);

  const std::string id = html_escape(id_of(entry));
  const std::string begin = fmt::format("<!-- orvane:legacy-lib:{} -->", id);
  const std::string end = fmt::format("<!-- /orvane:legacy-lib:{} -->", id);
  // Repeats until no complete pair of markers is left, so duplicate blocks go too. A begin marker
  // without an end marker stops the loop, as nothing tells where that block ends.
  for (;;) {
    size_t b = text.find(begin);
    if (b == std::string::npos) break;
    size_t e = text.find(end, b);
    if (e == std::string::npos) break;
    size_t stop = e + end.size();
    // The insertion for head and body-end puts a line break and indent after the block. Without
    // this step, one more of them would stay behind at each run.
    while (stop < text.size()) {
      size_t w = white_space_len(text, stop);
      if (!w) break;
      stop += w;
    }
    text.erase(b, stop - b);
  }
  std::vector<std::string> lines{begin};
  for (const auto& f : entry["files"]) lines.push_back(legacy_lib_tag(f, id));
  lines.push_back(end);
  std::string block;
  // The first line gets no indent here, because the insertion text below puts four spaces before
  // it.
  for (size_t i = 0; i < lines.size(); ++i) block += (i ? "\n    " : "") + lines[i];

  std::optional<size_t> at;
  std::string insert;
  if (placement == "indexHtml:head" || placement == "indexHtml:body-end") {
    // HTML tag names may be written in either case, hence the search that ignores it. The block
    // goes right before the first match.
    at = find_ascii_ci(text, placement == "indexHtml:head" ? "</head>" : "</body>");
    insert = "    " + block + "\n  ";
  } else if (placement == "indexHtml:body-start") {
    // The opening body tag may carry attributes, so the insertion point is found by searching for
    // its closing bracket. If there is none, the position stays empty and the notice below is
    // printed.
    if (auto b = find_ascii_ci(text, "<body")) {
      if (size_t gt = text.find('>', *b); gt != std::string::npos) at = gt + 1;
    }
    insert = "\n    " + block;
  } else {
    out(fmt::format("Unknown hooks.load \"{}\"; skipping HTML injection.\n", placement));
    return {};
  }
  if (!at) {
    out(fmt::format("Could not find insertion point for {} in {}.\n", placement, page_name));
    return {};
  }
  text.insert(*at, insert);
  // Up to this point only the copy in memory has changed, the removal of old blocks included.
  if (o.dry_run) {
    out(fmt::format("[dry-run] inject legacy scripts into {} ({})\n", page_name, placement));
    return {};
  }
  if (auto w = write_file_atomic(page, text); !w) return std::unexpected(w.error().message());
  out(fmt::format("Updated {} ({})\n", page_name, placement));
  return {};
}

}  // namespace

// Takes a pointer so that the result of json_pointer_get can be passed straight in; null, for a
// missing member, counts as false.
bool json_truthy(const JsonValue* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number() || v->is_object()) return true;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  if (v->is_array()) return !v->empty();
  return false;
}

// Besides filtering the listing, this guards the steps of run_add_command, which index "files"
// without testing again that it exists and is an array.
bool is_umd_entry(const JsonValue& entry) {
  if (!json_truthy(json_pointer_get(entry, "/orvaneJson/global"))) return false;
  return entry.is_object() && entry.contains("files") && entry["files"].is_array() && !entry["files"].empty();
}

// Starts at index 1 to step over the leading slash: "/cdn/primary" looks up cdn, then primary in
// it. Only objects are entered, so an array index finds nothing, and an empty pointer gives the
// value itself. The result points into `value` and must not outlive it.
const JsonValue* json_pointer_get(const JsonValue& value, std::string_view pointer) {
  const JsonValue* cur = &value;
  size_t i = 1;
  while (i <= pointer.size()) {
    size_t slash = pointer.find('/', i);
    std::string key(pointer.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
    if (!cur->is_object()) return nullptr;
    auto it = cur->find(key);
    if (it == cur->end()) return nullptr;
    cur = &*it;
    if (slash == std::string_view::npos) break;
    i = slash + 1;
  }
  return cur;
}

// Tries each start position in turn and folds only the letters A to Z, so bytes of multi-byte
// characters match only themselves. The result is the byte offset of the first match; an empty
// needle matches at 0.
std::optional<size_t> find_ascii_ci(std::string_view text, std::string_view needle) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (needle.size() > text.size()) return std::nullopt;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && lower(text[i + k]) == lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::nullopt;
}

// The checks of the id, the kind of entry, the URLs and the file paths come before place_files, so
// an entry refused by them leaves the application untouched.
std::expected<void, std::string> run_add_command(const std::vector<std::string>& args) {
  auto opts = parse_add_options(args);
  if (!opts) return std::unexpected(opts.error());
  const AddOptions& o = *opts;
  if (o.help) {
    out(kUsage);
    return {};
  }
  auto reg_path = locate_registry(o);
  if (!reg_path)
    return std::unexpected(std::string(
        "Legacy library registry not found. Set ORVANE_LEGACY_REGISTRY or run orvane install (bundled registry under "
        "$ORVANE_HOME/legacy-libs/)."));
  auto registry = read_json_document(*reg_path);
  if (!registry) return std::unexpected(registry.error());
  // A bare file name has no parent; the mirror and the plugin registry are then looked up from the
  // current folder.
  const fs::path registry_dir = reg_path->has_parent_path() ? reg_path->parent_path() : fs::path(".");
  // A registry without a "libraries" array behaves like an empty one: --list prints no rows and
  // the requested id is not found.
  JsonValue libraries = JsonValue::array();
  if (registry->is_object() && registry->contains("libraries") && (*registry)["libraries"].is_array())
    libraries = (*registry)["libraries"];

  if (o.list) {
    std::string listing;
    for (const auto& e : libraries)
      if (is_umd_entry(e))
        listing += fmt::format("{}\t{}\t{}\n", json_string_field(e, "id"), json_string_field(e, "version"), json_string_field(e, "name"));
    out(listing);
    return {};
  }
  if (!o.lib_id) return std::unexpected(std::string("Missing <lib-id>. Try: orvane add --list"));
  const std::string& id = *o.lib_id;

  // Points into `libraries`, which must stay unchanged while the entry is in use. Of several
  // entries with the same id, the first wins.
  const JsonValue* entry = nullptr;
  for (const auto& e : libraries)
    if (e.is_object() && e.contains("id") && e["id"].is_string() && e["id"] == id) {
      entry = &e;
      break;
    }
  if (!entry) {
    // Read only to choose the better message for an id that is not in the library registry. A
    // failure to read it is therefore ignored; the run ends in an error either way.
    auto plugins = read_json_document(registry_dir / "plugins-registry.json");
    bool first_party = false;
    if (plugins && plugins->is_object() && plugins->contains("libraries") && (*plugins)["libraries"].is_array()) {
      const std::vector<std::string> ids = registry_ids((*plugins)["libraries"]);
      first_party = std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    if (first_party) return std::unexpected(fmt::format(fmt::runtime(kFirstParty), id));
    return std::unexpected(fmt::format("Unknown library id: {}. Try: orvane add --list", id));
  }
  // A plugin can also be listed in the library registry, marked by its destination or by
  // orvaneJson.plugin. This test precedes is_umd_entry so that the user gets the hint about orvane
  // install, not a complaint about missing fields.
  const JsonValue* dest = json_pointer_get(*entry, "/install/dest");
  if ((dest && dest->is_string() && dest->get_ref<const std::string&>().starts_with("plugins/")) ||
      json_truthy(json_pointer_get(*entry, "/orvaneJson/plugin")))
    return std::unexpected(fmt::format(fmt::runtime(kFirstParty), id));
  if (!is_umd_entry(*entry))
    return std::unexpected(fmt::format("Registry entry {} is not a UMD/global library (missing files or orvaneJson.global).", id));

  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::unexpected(ec.message());
  std::vector<std::string> urls;
  // The primary URL comes first and the fallbacks follow in registry order, which is the order
  // place_files tries them in. Values that are no strings are passed over.
  if (const JsonValue* primary = json_pointer_get(*entry, "/cdn/primary"); primary && primary->is_string())
    urls.push_back(primary->get<std::string>());
  if (const JsonValue* fb = json_pointer_get(*entry, "/cdn/fallbacks"); fb && fb->is_array())
    for (const auto& u : *fb)
      if (u.is_string()) urls.push_back(u.get<std::string>());
  // Comes before the mirror is looked at, so an entry needs a URL even if its files are all
  // mirrored.
  if (urls.empty()) return std::unexpected(fmt::format("Registry entry {} has no cdn.primary URL.", json_string_field(*entry, "id")));
  // Registry paths name files inside the application; anything else could write elsewhere.
  for (const auto& f : (*entry)["files"]) {
    std::string p = json_string_field(f, "path");
    // A missing or non-string path reads as empty and is refused. A zero byte is refused because
    // file system calls end a path there, so the file opened would differ from the path checked.
    if (p.empty() || p.find('\0') != std::string::npos || !is_safe_relative_path(p)) return std::unexpected(fmt::format("Registry entry {} has an unsafe file path: {}.", id, p));
  }
  if (auto r = place_files(*entry, registry_dir, cwd, urls, o); !r) return r;
  JsonValue doc;
  // Fills `doc`, which the next step needs for the name of the entry page, so the two cannot
  // change places.
  if (auto r = update_orvane_json(cwd, *entry, o, doc); !r) return r;
  if (auto r = update_entry_page(cwd, *entry, doc, o); !r) return r;
  const JsonValue* version = entry->contains("version") ? &(*entry)["version"] : nullptr;
  // A version that is missing or no string leaves nothing after the @ sign.
  out(fmt::format("Added {}@{} (vendor + legacyLibraries + index.html)\n", json_string_field(*entry, "id"),
                  version && version->is_string() ? version->get<std::string>() : ""));
  return {};
}

}  // namespace engine

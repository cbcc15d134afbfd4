// The outDir rule. The output folder is deleted and refilled by every build, so it must name a
// folder used only for build output: never the project, a folder or file the build reads, an
// existing file, or a Git repository, whatever links lie on the way.
#include <fmt/format.h>

#include <algorithm>

#include "src/build/build.h"
#include "src/core/text.h"

namespace engine {

namespace {

std::string join_parts(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// The names of a relative path without ".." or NUL, empty and "." components dropped; a leading
// "." component is refused too unless `leading_dot` allows it. Nothing when refused or empty.
std::optional<std::vector<std::string>> path_names(std::string_view value, bool leading_dot) {
  if (value.starts_with('/')) return std::nullopt;
  std::vector<std::string> parts;
  for (bool first = true; !value.empty(); first = false) {
    size_t slash = value.find('/');
    std::string_view part = value.substr(0, slash);
    value = slash == std::string_view::npos ? std::string_view{} : value.substr(slash + 1);
    if (first && part == "." && !leading_dot) return std::nullopt;
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find('\0') != std::string_view::npos) return std::nullopt;
    parts.emplace_back(part);
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

// The names of a configured source path for the comparisons; nothing for a value they leave
// out (the branches refuse those values on their own, and "." is the vendorDir check's).
std::optional<std::vector<std::string>> comparable_components(std::string_view value) {
  return path_names(value, true);
}

bool one_contains_other(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

// `inner` is `outer` or lies below it; both are normal absolute paths.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end();
}

fs::path joined(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path p = root;
  for (const auto& part : parts) p /= part;
  return p;
}

// Links followed, "." and ".." gone; a path that does not exist yet resolves through its nearest
// existing ancestor. A path that cannot be resolved (a link loop) is taken as written.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : r;
}

std::string blog_content_dir(const AppConfig& config) {
  if (const JsonValue* opts = top_level_member(config.json, "pluginOptions"); opts && opts->is_object()) {
    if (auto blog = opts->find("orvane-blog"); blog != opts->end() && blog->is_object()) {
      if (auto dir = blog->find("contentDir"); dir != blog->end() && dir->is_string()) return dir->get<std::string>();
    }
  }
  return "content/blog";
}

struct Named {
  std::string value;     // as configured
  std::string what;      // how the refusal names it
  bool by_name = false;  // compared by name too, with the overlap message
};

// The folders the build copies or reads from.
std::vector<Named> source_folders(const AppConfig& config) {
  std::vector<Named> folders;
  auto add = [&](const std::string& value, bool by_name) {
    if (auto parts = comparable_components(value))
      folders.push_back(
          {value, fmt::format("the source folder {}/", printable(join_parts(*parts, parts->size()))), by_name});
  };
  for (const char* name : {"plugins", "assets", "public"}) add(name, true);
  add(config_get_string(config, "vendorDir").value_or("pkg"), true);
  add(blog_content_dir(config), true);
  if (auto js_entry = config_get_string(config, "jsEntry")) {
    std::string folder = fs::path(*js_entry).parent_path().generic_string();
    if (!folder.empty()) add(folder, false);  // a folder that comes out as ROOT itself is left out
  }
  return folders;
}

// The files the build reads.
std::vector<Named> source_files(const AppConfig& config) {
  std::vector<Named> files = {{"orvane.json", "the configuration file orvane.json"}};
  const std::string entry = config_entry(config);
  files.push_back({entry, fmt::format("the entry page {}", printable(entry))});
  for (const auto& s : config_get_string_list(config, "scripts"))
    files.push_back({s, fmt::format("the script {}", printable(s))});
  for (const auto& s : config_get_string_list(config, "styles"))
    files.push_back({s, fmt::format("the stylesheet {}", printable(s))});
  if (auto js_entry = config_get_string(config, "jsEntry"))
    files.push_back({*js_entry, fmt::format("the module {}", printable(*js_entry))});
  return files;
}

// The components up to and including the first ".git", or nothing.
std::optional<std::string> git_folder(const std::vector<std::string>& parts) {
  auto git = std::find(parts.begin(), parts.end(), ".git");
  if (git == parts.end()) return std::nullopt;
  return join_parts(parts, static_cast<size_t>(git - parts.begin()) + 1);
}

// What an output folder inside the project would overwrite, or nothing: `parts` are its plain
// components, `real` its resolved path.
std::optional<std::string> overwritten(const AppConfig& config, const std::vector<Named>& folders,
                                       const std::vector<std::string>& parts, const fs::path& real) {
  const fs::path& root = config.root;
  std::vector<std::string> real_parts;
  for (const auto& p : real.lexically_relative(root)) real_parts.push_back(p.string());
  if (auto git = git_folder(parts)) return fmt::format("the Git repository {}", printable(*git));
  if (auto git = git_folder(real_parts)) return fmt::format("the Git repository {}", printable(*git));

  for (const auto& folder : folders) {
    const fs::path source = resolved(joined(root, *comparable_components(folder.value)));
    if (is_within(real, source) || is_within(source, real)) return folder.what;
  }
  for (const auto& file : source_files(config)) {
    auto file_parts = comparable_components(file.value);
    if (file_parts && is_within(resolved(joined(root, *file_parts)), real)) return file.what;
  }

  // The output folder, or a folder on its way, already there as something else.
  fs::path at = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    at /= parts[i];
    std::error_code ec;
    auto st = fs::status(at, ec);
    if (ec || !fs::exists(st)) break;
    if (!fs::is_directory(st)) return fmt::format("the existing file {}", printable(join_parts(parts, i + 1)));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> plain_folder_components(std::string_view value) {
  return path_names(value, false);
}

fs::path join_plain(const fs::path& base, std::string_view value) {
  auto parts = plain_folder_components(value);
  return parts ? joined(base, *parts) : base / value;
}

std::expected<fs::path, std::string> output_folder(const AppConfig& config, std::string_view out_dir) {
  const std::string shown = printable(out_dir);
  auto parts = plain_folder_components(out_dir);
  auto outside = [&] {
    return std::unexpected(fmt::format("orvane.json outDir must be a folder inside the project (got '{}')", shown));
  };
  if (!parts) return outside();

  const auto folders = source_folders(config);
  for (const auto& folder : folders) {
    if (folder.by_name && one_contains_other(*comparable_components(folder.value), *parts))
      return std::unexpected(
          fmt::format("orvane.json outDir must not overlap the project's source folders (got '{}')", shown));
  }

  const fs::path out = joined(config.root, *parts);
  const fs::path real = resolved(out);
  auto refuse = [&](std::string_view what) {
    return std::unexpected(
        fmt::format("outDir '{}' would overwrite {}: choose a folder used only for build output", shown, what));
  };
  if (is_within(config.root, real)) return refuse("the project folder");
  if (!is_within(real, config.root)) return outside();
  if (auto what = overwritten(config, folders, *parts, real)) return refuse(*what);
  return out;
}

}  // namespace engine

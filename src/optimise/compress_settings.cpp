// Reading build.compression: every value of the wrong kind becomes a warning and the default (or
// the value read before it) stays, so a settings typo never stops a build.
#include <fmt/format.h>

#include "src/core/text.h"
#include "src/optimise/compress.h"

namespace engine {

namespace {

// A null pointer means the key is absent; a member holding JSON null gives a real pointer, so the
// readers can tell the two apart. The pointer refers into `object` and must not outlive it.
const JsonValue* member(const JsonValue& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The value must already be known to be a string. `unknown_format` is checked only at run time and
// may use one placeholder, which receives the name as written.
CompressionMode mode_or_warn(const JsonValue& value, std::string_view unknown_format, ConfigWarnings& warnings) {
  const auto& name = value.get_ref<const std::string&>();
  if (auto mode = parse_compression_mode(name)) return *mode;
  warnings.push_back(fmt::format(fmt::runtime(unknown_format), name));
  return CompressionMode::Balanced;
}

// Accepts one string or a list; an absent key or a wrong kind leaves `list` as it was. Bad entries
// are dropped with one warning each, so ["a.png", 3, ""] gives one pattern and two warnings.
void read_glob_list(const JsonValue& images, std::string_view key, std::vector<std::string>& list,
                    ConfigWarnings& warnings) {
  const JsonValue* value = member(images, key);
  if (!value) return;
  const std::string name = fmt::format("build.compression.images.{}", key);
  if (value->is_string()) {
    list = {value->get<std::string>()};
  } else if (value->is_array()) {
    // A list in the settings replaces the earlier one instead of adding to it, so [] empties it.
    list.clear();
    for (const auto& entry : *value) {
      if (entry.is_string() && !entry.get_ref<const std::string&>().empty()) list.push_back(entry.get<std::string>());
      else warnings.push_back(fmt::format("{}: every entry must be a non-empty string", name));
    }
  } else {
    warnings.push_back(fmt::format("{} must be a string or a list of strings", name));
  }
}

void read_images(const JsonValue& images, ImageSettings& out, ConfigWarnings& warnings) {
  // The condition tests whether a boolean was read, not its value, so an explicit false is stored
  // too. The other boolean settings are read the same way.
  if (auto b = read_bool_or_warn(member(images, "enabled"), "build.compression.images.enabled", warnings))
    out.enabled = *b;
  if (const JsonValue* v = member(images, "format")) {
    if (!v->is_string()) {
      warnings.push_back("build.compression.images.format must be a string");
    } else {
      // Letter case is ignored for the comparison, but the warning quotes the value as the user
      // wrote it.
      const std::string f = ascii_lower(v->get<std::string>());
      if (f == "keep" || f == "original" || f == "png" || f == "none") out.format = ImageFormat::Keep;
      else if (f == "webp") out.format = ImageFormat::Webp;
      else if (f == "avif") out.format = ImageFormat::Avif;
      else
        warnings.push_back(fmt::format("build.compression.images.format: unknown value '{}' (use keep, webp or avif)",
                                       v->get_ref<const std::string&>()));
    }
  }
  if (const JsonValue* v = member(images, "quality")) {
    // Only an integer as written (50, not 50.0 or 5e1) within range.
    bool ok = false;
    if (v->is_number_unsigned()) {
      auto q = v->get<std::uint64_t>();
      ok = q >= 1 && q <= 100;
      // The range is checked on the 64-bit value before narrowing; 300 cast to eight bits would
      // become 44 and look valid.
      if (ok) out.quality = static_cast<std::uint8_t>(q);
    }
    if (!ok) warnings.push_back("build.compression.images.quality must be an integer from 1 to 100");
  }
  if (const JsonValue* v = member(images, "effort")) {
    if (!v->is_string()) {
      warnings.push_back("build.compression.images.effort must be a string");
    } else {
      // The names of the compression modes work here as well and give the same effort that
      // mode_defaults sets for that mode.
      const std::string e = ascii_lower(v->get<std::string>());
      if (e == "low" || e == "fast" || e == "basic") out.effort = ImageEffort::Low;
      else if (e == "medium" || e == "balanced") out.effort = ImageEffort::Medium;
      else if (e == "high" || e == "max") out.effort = ImageEffort::High;
      else
        warnings.push_back(fmt::format("build.compression.images.effort: unknown value '{}' (use low, medium or high)",
                                       v->get_ref<const std::string&>()));
    }
  }
  read_glob_list(images, "keep", out.keep, warnings);
  read_glob_list(images, "convert", out.convert, warnings);
  read_glob_list(images, "exclude", out.exclude, warnings);
}

// A boolean, or an object holding the boolean under `key`; anything else warns under `name`.
void read_switch(const JsonValue* value, std::string_view key, std::string_view name, bool& field,
                 ConfigWarnings& warnings) {
  field = read_nested_bool_or_warn(value, key, name, field, warnings);
}

// Lays the members of the object form over `s`, which must already hold the defaults of the chosen
// mode. Absent members keep those defaults.
void read_object(const JsonValue& object, CompressionSettings& s, ConfigWarnings& warnings) {
  if (auto b = read_bool_or_warn(member(object, "enabled"), "build.compression.enabled", warnings)) s.enabled = *b;
  if (const JsonValue* images = member(object, "images")) {
    // The short form, a plain boolean, switches the image step on or off and leaves format, effort
    // and quality as the mode set them.
    if (images->is_object()) read_images(*images, s.images, warnings);
    else if (auto b = read_bool_or_warn(images, "build.compression.images", warnings)) s.images.enabled = *b;
  }
  read_switch(member(object, "fonts"), "enabled", "build.compression.fonts", s.fonts, warnings);
  // The inner key for plugins is "minify", not "enabled" as for fonts.
  read_switch(member(object, "plugins"), "minify", "build.compression.plugins", s.plugins, warnings);
  if (const JsonValue* pre = member(object, "precompress")) {
    if (!pre->is_object()) {
      if (auto b = read_bool_or_warn(pre, "build.compression.precompress", warnings)) s.precompress = *b;
    } else {
      auto enabled = read_bool_or_warn(member(*pre, "enabled"), "build.compression.precompress.enabled", warnings);
      // Writing an object is itself a request for precompression, so "enabled" defaults to true
      // here whatever the mode says. In balanced mode {"gzip": false} gives precompression with
      // Brotli alone.
      s.precompress = enabled.value_or(true);
      if (auto b = read_bool_or_warn(member(*pre, "brotli"), "build.compression.precompress.brotli", warnings))
        s.brotli = *b;
      if (auto b = read_bool_or_warn(member(*pre, "gzip"), "build.compression.precompress.gzip", warnings))
        s.gzip = *b;
    }
  }
}

}  // namespace

// Starts from the member initialisers of the struct and changes what the mode needs. Brotli and
// gzip stay true in all three modes, so `precompress` alone decides whether copies are written by
// default.
CompressionSettings mode_defaults(CompressionMode mode) {
  CompressionSettings s;
  s.mode = mode;
  switch (mode) {
    case CompressionMode::Basic:
      s.images.effort = ImageEffort::Low;
      s.plugins = false;
      break;
    case CompressionMode::Balanced:
      s.images.effort = ImageEffort::Medium;
      break;
    case CompressionMode::Max:
      s.images.effort = ImageEffort::High;
      s.images.format = ImageFormat::Webp;
      s.precompress = true;
      break;
  }
  return s;
}

CompressionSettings read_compression_settings(const AppConfig& config, ConfigWarnings& warnings) {
  const JsonValue* build = top_level_member(config.json, "build");
  // A "build" value that is not an object is treated like a missing setting, without a warning.
  const JsonValue* value = build && build->is_object() ? member(*build, "compression") : nullptr;
  // Only the setting itself treats null as absent; a null member below it is a wrong kind.
  if (!value || value->is_null()) return mode_defaults(CompressionMode::Balanced);
  if (value->is_boolean()) {
    CompressionSettings s = mode_defaults(CompressionMode::Balanced);
    // Both true and false carry the balanced settings; false stops run_compression before it uses
    // them.
    s.enabled = value->get<bool>();
    return s;
  }
  if (value->is_string()) {
    return mode_defaults(mode_or_warn(
        *value, "build.compression: unknown mode '{}' (use basic, balanced or max), using balanced", warnings));
  }
  if (value->is_object()) {
    CompressionMode mode = CompressionMode::Balanced;
    // A missing, unknown or non-string mode ends up as balanced, and the other members of the
    // object are still read.
    if (const JsonValue* m = member(*value, "mode")) {
      if (m->is_string())
        mode = mode_or_warn(*m, "build.compression.mode: unknown mode '{}' (use basic, balanced or max), using balanced",
                            warnings);
      else
        warnings.push_back("build.compression.mode must be a string, using balanced");
    }
    // The mode has to be settled first because its defaults fill the whole struct and would wipe
    // out single overrides. {"mode": "max", "images": {"format": "keep"}} starts with WebP and
    // ends with Keep, while high effort and precompression remain.
    CompressionSettings s = mode_defaults(mode);
    read_object(*value, s, warnings);
    return s;
  }
  warnings.push_back("build.compression must be a boolean, a mode name or an object, using balanced");
  return mode_defaults(CompressionMode::Balanced);
}

}  // namespace engine

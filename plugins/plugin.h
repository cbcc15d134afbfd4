// The build-plugin interface: seven operations with their defaults, and the records that pass
// through them. Implementations are stateless and shared between threads through PluginHandle.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace plugins {

using base::JsonValue;

enum class Severity : std::uint8_t { Error = 0, Warning = 1 };

// A message of the bundler or a build step; see compiler/records.h for its display.
struct Diagnostic {
  std::string message;
  std::optional<std::string> path;
  std::optional<std::uint32_t> line;    // 1-based
  std::optional<std::uint32_t> column;  // 1-based, in characters
  Severity severity = Severity::Error;
};

// One file for the output folder, relative with "/" separators.
struct OutputFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// The bundler's result; plugins receive it in `emit` (empty in static builds and in dev).
struct BundleOutput {
  std::string js;
  std::vector<OutputFile> files;
  std::vector<std::string> inputs;
  std::vector<Diagnostic> warnings;
  std::optional<std::string> source_map;
};

struct PluginContext {
  std::string root;     // project folder
  std::string out_dir;  // output folder
  JsonValue config;     // the whole orvane.json document
  JsonValue options;    // pluginOptions[name], or null
  bool production = false;
};

struct PluginOutput {
  std::string path;  // relative, no ".." part
  std::vector<std::uint8_t> contents;
  bool in_out_dir = false;  // under the output folder instead of the project folder
};

struct PluginModule {
  std::string code;                // the JavaScript module replacing the file
  std::vector<std::string> files;  // further inputs that the plugin read
};

struct PluginError {
  std::string name;  // id of the failing plugin
  std::string message;
  // Displays as "plugin {name}: {message}".
  std::string display() const { return "plugin " + name + ": " + message; }
};

template <class T>
using PluginResult = std::expected<T, PluginError>;

// The operations a plugin that does not override them falls back to.
inline std::vector<std::string> default_extensions() { return {}; }
// No module: the plugin declines the file.
inline PluginResult<std::optional<PluginModule>> default_transform() { return std::optional<PluginModule>{}; }
inline PluginResult<std::vector<PluginOutput>> default_generate() { return std::vector<PluginOutput>{}; }
inline PluginResult<std::vector<PluginOutput>> default_emit() { return std::vector<PluginOutput>{}; }
inline PluginResult<std::string> default_transform_html(const std::string& page) { return page; }

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  virtual std::vector<std::string> extensions() const { return default_extensions(); }
  virtual PluginResult<std::optional<PluginModule>> transform(const PluginContext&, const std::string& path,
                                                              const std::string& source) const {
    return default_transform();
  }
  virtual PluginResult<std::vector<PluginOutput>> generate(const PluginContext&) const { return default_generate(); }
  virtual PluginResult<std::vector<PluginOutput>> emit(const PluginContext&, const BundleOutput&) const {
    return default_emit();
  }
  virtual PluginResult<std::string> transform_html(const PluginContext&, const std::string& page) const {
    return default_transform_html(page);
  }
  virtual std::vector<std::string> watch_patterns() const = 0;
};

using PluginHandle = std::shared_ptr<const Plugin>;

// Bytes of a text, for PluginOutput::contents.
inline std::vector<std::uint8_t> to_bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace plugins

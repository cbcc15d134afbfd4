// `engine minify <file> [--out <file>]`: one JavaScript file through the single-file minifier,
// parsed as a module, written to a file or to standard output (without a final line feed).
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "compiler/minify.h"
#include "src/commands.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"

namespace engine {

namespace {

constexpr std::string_view kTag = "Minify";

}  // namespace

int run_minify_command(const std::vector<std::string>& args) {
  std::optional<std::string> input, output;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--out" || a == "-o") {
      if (i + 1 < args.size()) output = args[++i];
      else output.reset();
    } else if (a.starts_with("--out=")) {
      output = a.substr(6);
    } else {
      input = a;
    }
  }
  if (!input) {
    log_error_text(kTag, "usage: engine minify <file> [--out <file>]");
    return 1;
  }
  auto text = read_text_file(*input);
  if (!text) {
    log_error(kTag, fmt::format("{}: {}", *input, text.error().message()));
    return 1;
  }
  auto minified = compiler::minify_source(*text, *input, true);
  if (!minified) {
    log_error_lines(kTag, compiler::compile_error_text(minified.error()));
    return 1;
  }
  if (output) {
    if (auto w = write_file(*output, *minified); !w) {
      log_error(kTag, fmt::format("{}: {}", *output, w.error().message()));
      return 1;
    }
    return 0;
  }
  // A full disk or a closed pipe must not pass for success.
  errno = 0;
  std::fwrite(minified->data(), 1, minified->size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    log_error(kTag, fmt::format("standard output: {}", std::strerror(errno ? errno : EIO)));
    std::clearerr(stdout);
    return 1;
  }
  return 0;
}

}  // namespace engine

#include "js/tools/jstool/files.h"

#include <sys/stat.h>

#include <cstdio>

#include "js/line_index.h"

namespace jstool {

std::optional<std::string> read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out;
  // Read in place into a buffer of the file's size: growing by appends would copy the text
  // several times and touch twice its size in pages.
  struct stat st;
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.resize(static_cast<std::size_t>(st.st_size));
  out.resize(std::fread(out.data(), 1, out.size(), f));
  char buf[1 << 16];  // whatever the size did not tell: pipes, or a file still growing
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return out;
}

bool write_file(const std::string& path, std::string_view data) {
  if (path == "-") return std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

int report_errors(const std::string& file, const std::string& text, const std::vector<js::Diagnostic>& diags) {
  js::LineIndex lines(text);
  for (const js::Diagnostic& d : diags) {
    if (d.severity != js::Severity::Error) continue;
    if (d.labels.empty()) {
      std::fprintf(stderr, "%s: error: %s\n", file.c_str(), d.message.c_str());
    } else {
      js::LineCol lc = lines.line_col_chars(d.labels.front().span.start);
      std::fprintf(stderr, "%s:%u:%u: error: %s\n", file.c_str(), lc.line, lc.column, d.message.c_str());
    }
  }
  return 1;
}

}  // namespace jstool

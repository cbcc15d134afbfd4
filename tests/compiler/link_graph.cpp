/*
 * Builds linker input from module texts held in memory or read from a fixture folder. `read_case`
 * puts main.js first and sorts the rest, and `make_graph` analyses the list in that order, then
 * resolves specifiers in a second pass, once each module has its index. The position in the list
 * is the module's index throughout, in resolutions and in the CSS map alike.
 */
#include "link_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "compiler/analyze.h"
#include "compiler/records.h"

namespace link_test {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

compiler::ModuleGraph make_graph(const std::vector<ModuleText>& modules) {
  compiler::ModuleGraph g;
  for (const auto& m : modules) {
    const bool css = m.path.ends_with(".css");
    auto r = compiler::analyze_module(m.path, m.path, css ? std::string() : m.source,
                                      m.path.ends_with(".jsx") || m.path.ends_with(".ovn"));
    if (!r) {
      ADD_FAILURE() << m.path << ": " << r.error().front().message;
      // An empty module holds the place, so that later indices still match the list.
      g.modules.emplace_back();
    } else {
      g.modules.push_back(std::move(*r));
    }
    if (css) g.css[static_cast<std::uint32_t>(g.modules.size() - 1)] = m.source;
  }
  for (std::size_t i = 0; i < g.modules.size(); ++i) {
    std::vector<compiler::Resolution> res;
    for (const auto& rec : g.modules[i].imports) {
      compiler::Resolution r;
      const auto& s = rec.specifier;
      if (s.starts_with("./") || s.starts_with("../")) {
        // The leading slash makes the path absolute for normalising and is then cut off: "../a.js"
        // in "src/sub/b.js" becomes "/src/a.js", then "src/a.js".
        auto target = compiler::normalize_path(fs::path("/" + modules[i].path).parent_path() / s).string().substr(1);
        auto it = std::find_if(modules.begin(), modules.end(), [&](const ModuleText& t) { return t.path == target; });
        if (it == modules.end()) {
          ADD_FAILURE() << modules[i].path << ": no module " << target;
          r.kind = compiler::Resolution::Kind::Failed;
        } else {
          r.kind = compiler::Resolution::Kind::Module;
          r.module = static_cast<std::uint32_t>(it - modules.begin());
        }
      } else {
        r.kind = compiler::Resolution::Kind::External;
        r.specifier = s;
      }
      res.push_back(std::move(r));
    }
    g.resolutions.push_back(std::move(res));
  }
  return g;
}

std::vector<ModuleText> read_case(const fs::path& folder) {
  std::vector<ModuleText> out;
  std::vector<std::string> rest;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    auto rel = fs::relative(e.path(), folder).generic_string();
    if (rel.starts_with("expected")) continue;
    if (rel == "main.js") out.push_back({rel, read_file(e.path())});
    else rest.push_back(rel);
  }
  // Directory order is not fixed, and module indices should not vary between machines.
  std::sort(rest.begin(), rest.end());
  for (const auto& r : rest) out.push_back({r, read_file(folder / r)});
  return out;
}

}  // namespace link_test

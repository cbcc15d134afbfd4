// The CSS bundler on arbitrary stylesheets: the input is written as the top-level file of a
// small project (with one real stylesheet to import and one asset to find) and bundled.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/build/css.h"

namespace fs = std::filesystem;

namespace {

fs::path project() {
  static const fs::path root = [] {
    fs::path r = fs::temp_directory_path() / ("fuzz-css-" + std::to_string(getpid()));
    fs::create_directories(r / "css/parts");
    fs::create_directories(r / "img");
    std::ofstream(r / "css/parts/p.css") << "@import '../self.css' screen;.p{background:url(../../img/a.png)}";
    std::ofstream(r / "css/self.css") << ".s{}";
    std::ofstream(r / "img/a.png") << "png";
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = project();
  const fs::path top = root / "css/top.css";
  std::ofstream(top, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
  std::vector<fs::path> stack, assets;
  (void)engine::bundle_css(root, top, root / "css", stack, assets);
  std::vector<fs::path> more;
  (void)engine::rewrite_css_urls(std::string_view(reinterpret_cast<const char*>(data), size), root, root / "css/parts",
                                 root / "css", more);
  return 0;
}

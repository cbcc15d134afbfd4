// The linker on arbitrary module texts: the input is cut at "\n//--\n" into up to three modules
// (main.js, a.js, b.js) that may import each other statically or with import(); every module that
// analyses is linked, with anchors, and the anchors must come in output order inside the bundle,
// which must parse again as a module, early errors included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/analyze.h"
#include "compiler/graph.h"
#include "compiler/link.h"
#include "js/parse.h"
#include "js/semantic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"main.js", "a.js", "b.js"};
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  while (texts.size() < 2) {
    auto cut = input.find("\n//--\n");
    if (cut == std::string_view::npos) break;
    texts.emplace_back(input.substr(0, cut));
    input.remove_prefix(cut + 6);
  }
  texts.emplace_back(input);

  compiler::ModuleGraph graph;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto m = compiler::analyze_module(kNames[i], kNames[i], texts[i], i == 2);
    if (!m) return 0;
    graph.modules.push_back(std::move(*m));
  }
  for (const auto& m : graph.modules) {
    std::vector<compiler::Resolution> list;
    for (const auto& rec : m.imports) {
      compiler::Resolution r;
      for (std::uint32_t t = 0; t < graph.modules.size(); ++t)
        if (rec.specifier == std::string("./") + kNames[t]) {
          r.kind = compiler::Resolution::Kind::Module;
          r.module = t;
        }
      if (r.kind != compiler::Resolution::Kind::Module) {
        r.kind = rec.specifier.starts_with("!") ? compiler::Resolution::Kind::Failed : compiler::Resolution::Kind::External;
        r.specifier = rec.specifier;
      }
      list.push_back(std::move(r));
    }
    graph.resolutions.push_back(std::move(list));
  }
  auto out = compiler::link_bundle(graph, true);
  if (!out) return 0;
  for (std::size_t i = 0; i < out->anchors.size(); ++i) {
    const auto& a = out->anchors[i];
    if (a.output > out->code.size() || a.source > graph.modules[a.module].source.size()) __builtin_trap();
    if (i > 0 && out->anchors[i - 1].output > a.output) __builtin_trap();
  }
  js::Arena arena;
  js::ParseOptions options;
  options.type.jsx = texts.size() == 3;
  auto parsed = js::parse(arena, out->code, options);
  if (!parsed.program) __builtin_trap();
  for (const auto& d : parsed.diagnostics)
    if (d.severity == js::Severity::Error) __builtin_trap();
  auto sem = js::analyze(arena, *parsed.program, {true, true});
  for (const auto& d : sem.diagnostics())
    if (d.severity == js::Severity::Error) __builtin_trap();
  return 0;
}

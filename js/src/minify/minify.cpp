// parse -> analyse (checks off: only the parser's errors are reported) -> compress -> mangle ->
// print. Nothing here fails on a program that parsed, except for want of memory, which is reported
// as a diagnostic rather than ending the process.
#include "js/minify.h"

#include <new>

#include "js/parse.h"

namespace js {

MinifyPlan plan_minify(const ParseFlags& flags, TopLevel top_level) {
  MinifyPlan plan;
  plan.module_syntax = flags.has_module_declarations || flags.has_import_meta || flags.has_top_level_await;
  // Top-level constants are inlined and dropped only where the top-level names are the program's own.
  plan.compress.top_level = renames_top_level(top_level, plan.module_syntax);
  plan.mangle.top_level = top_level;
  plan.mangle.label_depth = flags.label_depth;
  return plan;
}

namespace {

MinifyResult minify_unguarded(std::string_view text, const SourceType& type, const MinifyOptions& options) {
  MinifyResult out;
  Arena arena;
  ParseOptions po;
  po.type = type;
  ParseResult parsed = parse(arena, text, po);
  out.diagnostics = std::move(parsed.diagnostics);
  if (!parsed.program) return out;
  Semantic semantic = analyze(arena, *parsed.program, {});
  MinifyPlan plan = plan_minify(parsed.flags, options.top_level);
  CompressResult compressed = compress(arena, *parsed.program, semantic, plan.compress);
  plan.mangle.removed = compressed.removed_symbols;
  Renames renames = mangle(*parsed.program, semantic, text, plan.module_syntax, plan.mangle);
  PrintOptions pr;
  pr.renames = &renames;
  SourceMapBuilder builder;
  if (options.source_map) {
    builder.add_source(options.source_name, std::nullopt);
    pr.map = &builder;
    pr.map_source = 0;
  }
  out.code = print(*parsed.program, text, pr);
  if (options.source_map) out.map = builder.finish();
  out.ok = true;
  return out;
}

}  // namespace

MinifyResult minify_text(std::string_view text, const SourceType& type, const MinifyOptions& options) {
  try {
    return minify_unguarded(text, type, options);
  } catch (const std::bad_alloc&) {
    // Everything the attempt held is freed by now.
    MinifyResult out;
    Diagnostic d;
    d.message = "out of memory";
    d.labels.push_back({Span{0, 0}, ""});
    out.diagnostics.push_back(std::move(d));
    return out;
  }
}

}  // namespace js

// The lucide drawing data, embedded from plugins/icons/data/lucide-icons.json at build time.
#include <string_view>

#include "plugins/icons/icons.h"

// The assembler copies the document into read-only data, bracketed by two symbols.
__asm__(".section .rodata\n"
        ".global engine_icon_catalogue_begin\n"
        ".global engine_icon_catalogue_end\n"
        ".balign 16\n"
        "engine_icon_catalogue_begin:\n"
        ".incbin \"" ENGINE_ICON_CATALOGUE "\"\n"
        "engine_icon_catalogue_end:\n"
        ".byte 0\n"
        ".previous\n");

extern "C" const char engine_icon_catalogue_begin[];
extern "C" const char engine_icon_catalogue_end[];

namespace plugins {

const base::JsonValue& icon_catalogue() {
  static const base::JsonValue catalogue = [] {
    std::string_view text(engine_icon_catalogue_begin, engine_icon_catalogue_end - engine_icon_catalogue_begin);
    auto parsed = base::parse_json(text);
    return parsed && parsed->is_object() ? std::move(*parsed) : base::JsonValue::object();
  }();
  return catalogue;
}

std::optional<base::JsonValue> lookup_icon(std::string_view name) {
  const auto& catalogue = icon_catalogue();
  auto it = catalogue.find(name);
  if (it == catalogue.end()) return std::nullopt;
  return *it;
}

}  // namespace plugins

// Linker pieces that whole-bundle fixtures show poorly: name sanitising, the edit
// applier with its anchors, module order, and the linker's own names in awkward modules.
#include <gtest/gtest.h>

#include "compiler/graph.h"
#include "compiler/link.h"
#include "compiler/link_internal.h"
#include "link_graph.h"

using namespace compiler;
using link_test::make_graph;

namespace {

std::string bundle(const std::vector<link_test::ModuleText>& modules) {
  auto graph = make_graph(modules);
  auto out = link_bundle(graph, false);
  EXPECT_TRUE(out.has_value());
  return out ? out->code : std::string();
}

}  // namespace

TEST(LinkNames, SanitizeAndIdentifierTest) {
  const std::pair<std::string, std::string> sanitized[] = {
      {"count", "count"}, {"a-b.c d", "a_b_c_d"}, {"_", "_"}, {"$", "$"}, {"", "_"},
      {"2d", "_2d"},      {"x\xC2\xB2", "x_"},    {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      // A first character that may continue but not start an identifier gets "_" in front.
      {"\xD9\xA1x", "_\xD9\xA1x"},
  };
  for (const auto& [in, want] : sanitized) EXPECT_EQ(link::sanitize_name(in), want) << in;
  EXPECT_TRUE(link::is_identifier_name("default"));
  EXPECT_TRUE(link::is_identifier_name("$_a1"));
  EXPECT_TRUE(link::is_identifier_name("\xC3\xA9t\xC3\xA9"));
  EXPECT_FALSE(link::is_identifier_name(""));
  EXPECT_FALSE(link::is_identifier_name("1a"));
  EXPECT_FALSE(link::is_identifier_name("odd-name"));
  EXPECT_FALSE(link::is_identifier_name("x\xC2\xB2"));
}

TEST(LinkEdits, OverlapsInsertionsAndAnchors) {
  auto graph = make_graph({{"main.js", "abcdefgh\nx\n"}});
  link::LinkContext cx(graph, true);
  std::string out = "0123456789";
  // The insertion at 2 comes first, then of the two replacements at 2 the shorter; the longer one
  // overlaps it and is skipped whole, as is an edit reaching past the copied range.
  link::copy_with_edits(cx, 0, 0, 8, {{2, 5, "LONG"}, {2, 3, "R"}, {2, 2, "I"}, {6, 10, "past"}}, out);
  EXPECT_EQ(out, "0123456789abIRdefgh");
  // Runs, empty ones included, and edits each get one anchor: ab, I, (empty run), R, defgh.
  ASSERT_EQ(cx.anchors.size(), 5u);
  EXPECT_EQ(cx.anchors[0].output, 10u);
  EXPECT_EQ(cx.anchors[1].output, 12u);  // the insertion, at source offset 2
  EXPECT_EQ(cx.anchors[1].source, 2u);
  EXPECT_EQ(cx.anchors[2].output, 13u);
  EXPECT_EQ(cx.anchors[4].output, 14u);  // the run after the replacement, at source offset 3
  EXPECT_EQ(cx.anchors[4].source, 3u);

  std::vector<MapAnchor> sink;
  link::record_map_anchors(&sink, 7, 10, 4, "a\nb\n");
  ASSERT_EQ(sink.size(), 2u);
  EXPECT_EQ(sink[0].output, 10u);
  EXPECT_EQ(sink[0].source, 4u);
  EXPECT_EQ(sink[1].output, 12u);
  EXPECT_EQ(sink[1].source, 6u);
  EXPECT_EQ(sink[1].module, 7u);
  link::record_map_anchors(nullptr, 0, 0, 0, "x\ny");  // no sink: nothing to do
}

TEST(LinkEdits, AnchorsFollowTheOutput) {
  auto graph = make_graph({{"main.js", "import { v } from \"./b.js\";\nconsole.log(v);\n"},
                           {"b.js", "export const v = 1;\nconsole.log(v);\n"}});
  auto out = link_bundle(graph, true);
  ASSERT_TRUE(out.has_value());
  ASSERT_FALSE(out->anchors.empty());
  for (std::size_t i = 1; i < out->anchors.size(); ++i) EXPECT_LE(out->anchors[i - 1].output, out->anchors[i].output);
  // Every anchor points at the same byte in the bundle as in its module, except at edits.
  for (const auto& a : out->anchors) {
    const auto& src = graph.modules[a.module].source;
    if (src.compare(a.source, 7, "console") == 0) {
      EXPECT_EQ(out->code.compare(a.output, 7, "console"), 0);
    }
  }
  EXPECT_TRUE(link_bundle(graph, false)->anchors.empty());
}

TEST(LinkOrder, PostOrderAndLazyList) {
  // main -> a -> b -> a (cycle), main import() c, c -> d (static), c import() a (eager), d import() e.
  auto graph = make_graph({
      {"main.js", "import \"./a.js\"; import(\"./c.js\");"},
      {"a.js", "import \"./b.js\";"},
      {"b.js", "import \"./a.js\";"},
      {"c.js", "import \"./d.js\"; import(\"./a.js\");"},
      {"d.js", "import(\"./e.js\");"},
      {"e.js", ""},
  });
  auto out = link_bundle(graph, false);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->order, (std::vector<std::uint32_t>{2, 1, 0, 4, 3, 5}));
}

TEST(LinkNames, LinkerNamesAreNotShadowed) {
  // The init function and Promise must not be hidden by the importing module's inner names.
  std::string code = bundle({
      {"main.js",
       "import \"./eager.js\";\n"
       "export function f() { const init_page = 1; return import(\"./page.js\"); }\n"
       "export function g(Promise) { return import(\"./eager.js\"); }\n"},
      {"page.js", "export const p = 1;\n"},
      {"eager.js", "export const e = 2;\n"},
  });
  EXPECT_NE(code.find("return init_page$1().then(() => page_ns);"), std::string::npos) << code;
  EXPECT_NE(code.find("return (async () => eager_ns)();"), std::string::npos) << code;
}

TEST(LinkNames, CommentPathsCannotEndTheComment) {
  std::string code = bundle({{"ma\nin\xE2\x80\xA8.js", "console.log(1);\n"}});
  EXPECT_EQ(code, "// ma in .js\nconsole.log(1);\n");
  auto graph = make_graph({{"main.js", "import \"./x*/y.css\";\n"}, {"x*/y.css", "a{}"}});
  auto out = link_bundle(graph, false);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->css.value_or(""), "/* x*\\/y.css */\na{}\n");
}

TEST(LinkNames, ExternalNamesAndReservedWords) {
  // An external default only re-exported has no local name to prefer: "ext", then "ext$1".
  std::string code = bundle({{"main.js",
                              "export { default as a } from \"https://e.x/a.js\";\n"
                              "export { default as b } from \"https://e.x/b.js\";\n"
                              "import * as X from \"https://e.x/m.js\";\n"
                              "X.foo();\n"}});
  EXPECT_EQ(code,
            "import ext from \"https://e.x/a.js\";\n"
            "import ext$1 from \"https://e.x/b.js\";\n"
            "import * as X from \"https://e.x/m.js\";\n"
            "// main.js\n\nX.foo();\n"
            "export { ext as a, ext$1 as b };\n");
}

TEST(LinkNames, JsxElementNamesStayUpperCase) {
  std::string code = bundle({
      {"main.ovn",
       "import Card from \"./card.ovn\";\nimport { badge } from \"./card.ovn\";\n"
       "export const page = () => <main><Card>{badge < 2}</Card>{badge}</main>;\n"},
      {"card.ovn", "export const badge = 1;\nexport default function () { return <b/>; }\n"},
  });
  EXPECT_NE(code.find("function  Card_default()"), std::string::npos) << code;
  EXPECT_NE(code.find("<main><Card_default>{badge < 2}</Card_default>{badge}</main>"), std::string::npos) << code;
  // Element names after JSX text, or with a blank after "<", are element names all the same.
  code = bundle({
      {"main.ovn",
       "import Card from \"./card.ovn\";\nimport Tag from \"./tag.ovn\";\n"
       "export const page = () => <p>See <Card/> or < Tag /></p>;\n"},
      {"card.ovn", "export default function () { return <b/>; }\n"},
      {"tag.ovn", "export default function () { return <i/>; }\n"},
  });
  EXPECT_NE(code.find("<p>See <Card_default/> or < Tag_default /></p>"), std::string::npos) << code;
}

TEST(LinkOrder, MalformedGraphIsRefused) {
  auto graph = make_graph({{"main.js", "import \"./b.js\";\n"}, {"b.js", ""}});
  graph.resolutions[0][0].module = 7;
  auto out = link_bundle(graph, false);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().front().message, "internal error: module main.js imports a module that is not in the graph");
  graph.resolutions.pop_back();
  EXPECT_FALSE(link_bundle(graph, false).has_value());
  EXPECT_TRUE(link_bundle(ModuleGraph{}, false).has_value());
}

TEST(LinkOrder, LazyTargetOfADroppedStatement) {
  // The lazy list is built before liveness: the module is still written, but nothing needs its
  // namespace object.
  std::string code = bundle({{"main.js", "function unused() { return import(\"./p.js\"); }\n"},
                             {"p.js", "console.log(\"p\");\n"}});
  EXPECT_EQ(code,
            std::string(link::kLazyLine) +
                "// p.js (lazy: loaded by import())\n"
                "var init_p = __lazy(async () => {\nconsole.log(\"p\");\n});\n"
                "// main.js\n");
}

// Renaming resumes the search for a free suffix per name, and an entry importing from every
// module is checked in one pass: modules that all declare the same names, refer to one shared
// module and shadow a suffixed name inside, cost linear work.
TEST(LinkNames, SharedNamesLinkInLinearWork) {
  auto work = [](int n) {
    std::vector<link_test::ModuleText> modules(1);
    modules[0].path = "main.js";
    modules.push_back({"util.js", "export const util = 1;\n"});
    for (int i = 0; i < n; ++i) {
      const std::string id = std::to_string(i);
      modules[0].source += "import { run" + id + " } from \"./m" + id + ".js\";\nrun" + id + "();\n";
      modules.push_back({"m" + id + ".js",
                         "import { util } from \"./util.js\";\nconst a = util;\nlet b = a;\n"
                         "function c() { const a$1 = b; return a$1; }\nclass d {}\n"
                         "export function run" + id + "() { return [a, b, c(), new d()]; }\n"});
    }
    auto graph = make_graph(modules);
    auto out = link_bundle(graph, false);
    EXPECT_TRUE(out.has_value());
    if (out) EXPECT_NE(out->code.find("const a$" + std::to_string(n) + " = util;"), std::string::npos);
    return out ? out->link_work : 0;
  };
  const auto small = work(300), large = work(600);
  EXPECT_GT(small, 0u);
  EXPECT_LE(large, small * 21 / 10) << small << " then " << large;
}

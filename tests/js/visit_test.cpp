/*
 * Parses source text and walks the tree, checking the order of enter and leave calls, the nesting
 * of spans, very deep trees and the replacement of nodes during a walk. The read-only tests derive
 * from Visit and gather their findings in members that are checked after the walk. The replacing
 * test derives from VisitMut, then uses a second, read-only walk to see what is left in the tree.
 */
#include "js/visit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "js/parse.h"

namespace js {
namespace {

// Enter order follows the source: node starts never decrease, and every node lies inside its
// parent.
struct OrderCheck : Visit {
  // The nodes entered but not yet left, outermost first, so that the back is the parent of the
  // node being entered.
  std::vector<const Node*> open;
  u32 last_start = 0;
  std::size_t nodes = 0, references = 0;
  bool ordered = true;
  bool enter(const Node& n) override {
    ++nodes;
    if (n.is<IdentifierReference>()) ++references;
    // Equal starts are allowed because a parent and its first child often begin at the same
    // character.
    if (n.span.start < last_start) ordered = false;
    // The root has no parent on the stack and skips the span test.
    if (!open.empty() && (n.span.start < open.back()->span.start || n.span.end > open.back()->span.end)) ordered = false;
    last_start = n.span.start;
    open.push_back(&n);
    return true;
  }
  void leave(const Node& n) override {
    EXPECT_EQ(open.back(), &n);
    open.pop_back();
  }
};

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Visit, WalksInSourceOrder) {
  namespace fs = std::filesystem;
  for (const char* dir : {"jsx", "modern"}) {
    for (const auto& e : fs::directory_iterator(fs::path(FIXTURES_DIR) / "js" / dir)) {
      std::string text = read(e.path());
      Arena arena;
      ParseOptions options;
      options.type.jsx = std::string_view(dir) == "jsx";
      ParseResult r = parse(arena, text, options);
      ASSERT_FALSE(r.stopped_early) << e.path();
      OrderCheck check;
      check.walk(r.program);
      EXPECT_TRUE(check.ordered) << e.path();
      EXPECT_TRUE(check.open.empty());
      EXPECT_GT(check.references, 0u) << e.path();
    }
  }
}

TEST(Visit, LongChainsNeedNoStack) {
  std::string text = "x = a";
  // The + operator groups to the left, so every term adds one level and the tree gets about 200000
  // levels deep. A walk that recursed per level would need as many stack frames.
  for (int i = 0; i < 200000; ++i) text += " + a";
  Arena arena;
  ParseResult r = parse(arena, text, ParseOptions{});
  ASSERT_FALSE(r.stopped_early);
  OrderCheck check;
  check.walk(r.program);
  EXPECT_EQ(check.references, 200002u);  // x and every a
}

TEST(VisitMut, ReplacesSlots) {
  Arena arena;
  std::string text = "f(1, [2, {a: 3}]); g(4)";
  ParseResult r = parse(arena, text, ParseOptions{});
  ASSERT_FALSE(r.stopped_early);
  struct Swap : VisitMut {
    Arena& arena;
    int replaced = 0;
    explicit Swap(Arena& a) : arena(a) {}
    // The slot is the parent's own pointer, taken by reference, so assigning to it puts the new
    // node into the tree.
    void leave(Node*& slot) override {
      if (!slot->is<NumericLiteral>()) return;
      auto* s = arena.make<StringLiteral>();
      s->kind = NodeKind::StringLiteral;
      // Keeping the old span leaves the new node inside its parent's range.
      s->span = slot->span;
      s->value = "n";
      slot = s;
      ++replaced;
    }
  } swap(arena);
  Node* root = r.program;
  swap.walk(root);
  // The literals are 1, 2, 3 and 4, found in an argument list, an array and a nested object; the
  // key a is not one.
  EXPECT_EQ(swap.replaced, 4);
  struct Count : Visit {
    int numbers = 0, strings = 0;
    bool enter(const Node& n) override {
      numbers += n.is<NumericLiteral>();
      strings += n.is<StringLiteral>();
      return true;
    }
  } count;
  count.walk(r.program);
  EXPECT_EQ(count.numbers, 0);
  EXPECT_EQ(count.strings, 4);
}

}  // namespace
}  // namespace js

// The block renderer: one Block to HTML, with heading ids and the table of contents.
#include "plugins/markdown/markdown.h"
#include "plugins/util.h"

namespace plugins::markdown {
namespace {

using Result = std::expected<std::string, std::string>;

// The cells drive the loop: a short row is not padded to the number of columns, and cells beyond
// the end of aligns are written without an align attribute. The first cell that fails ends the row
// with its error.
Result render_table_row(const std::vector<std::optional<std::string>>& aligns, std::string_view element,
                        const std::vector<std::string>& cells, const MarkdownContext& ctx, std::size_t line) {
  std::string out = "<tr>\n";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    auto html = render_inline(cells[i], ctx, line, false);
    if (!html) return html;
    if (i > 0) out.push_back('\n');
    out += '<';
    out += element;
    if (i < aligns.size() && aligns[i]) out += " align=\"" + *aligns[i] + "\"";
    out += '>';
    out += *html;
    out += "</";
    out += element;
    out += '>';
  }
  out += "\n</tr>";
  return out;
}

// The heading text is rendered first, because the hook receives the level and the plain text taken
// from that HTML. Without a hook, or when it returns nothing, the heading has no attributes and
// adds no entry to the table of contents; the same goes for the entry if the hook gives no id or
// an empty one.
Result render_heading(const Block& b, MarkdownContext& ctx) {
  auto html = render_inline(b.text, ctx, b.line, false);
  if (!html) return html;
  std::string plain = html_to_text(*html);
  std::string attrs;
  if (ctx.options.heading_hook) {
    if (auto pairs = ctx.options.heading_hook(b.level, plain)) {
      Attributes list;
      for (auto& [name, value] : *pairs) list.push_back({name, AttrValue{value}});
      for (auto& a : list) {
        if (a.name != "id") continue;
        std::string base = std::get<std::string>(a.value);
        if (!base.empty()) {
          // The counts live in the context and so span the headings rendered with it. A missing
          // key starts at 0: the first "intro" keeps its name, the second finds count 1 and
          // becomes "intro-2", the third "intro-3".
          std::size_t& count = ctx.id_counts[base];
          std::string id = count == 0 ? base : base + "-" + std::to_string(count + 1);
          ++count;
          // The id is copied into the attribute before it is moved into the table of contents; the
          // other order would leave the attribute with a moved-from string.
          a.value = id;
          ctx.toc.push_back({std::move(id), plain, b.level});
        }
        break;
      }
      attrs = render_attributes(list);
    }
  }
  std::string level = std::to_string(b.level);
  return "<h" + level + attrs + ">" + *html + "</h" + level + ">";
}

// In a tight list paragraphs lose their <p>, so one item gives "<li>a</li>"; in a loose list it
// gives "<li>\n<p>a</p>\n</li>". Children of other kinds go back through render_block, which is
// how nested lists work.
Result render_list(const Block& b, MarkdownContext& ctx) {
  std::string items;
  for (std::size_t k = 0; k < b.items.size(); ++k) {
    const Blocks& item = b.items[k];
    if (k > 0) items.push_back('\n');
    items += "<li>";
    for (std::size_t j = 0; j < item.size(); ++j) {
      const Block& child = item[j];
      bool tight_paragraph = !b.loose && child.kind == Block::Kind::Paragraph;
      // Only a tight paragraph in first place sits directly against <li>; other children start on
      // a new line.
      if (!(j == 0 && tight_paragraph)) items.push_back('\n');
      auto html = tight_paragraph ? render_inline(child.text, ctx, child.line, false) : render_block(child, ctx);
      if (!html) return html;
      items += *html;
    }
    // The closing tag gets its own line unless the item is empty or ends in a tight paragraph. A
    // tight item with a nested list therefore reads "<li>a\n<ul>...</ul>\n</li>".
    if (!item.empty() && (b.loose || item.back().kind != Block::Kind::Paragraph)) items.push_back('\n');
    items += "</li>";
  }
  std::string element = b.ordered ? "ol" : "ul";
  // The start attribute is left out for 1, as that is where HTML numbering begins by default.
  std::string start = b.ordered && b.start && *b.start != 1 ? " start=\"" + std::to_string(*b.start) + "\"" : "";
  std::string inner = b.items.empty() ? "" : "\n" + items + "\n";
  return "<" + element + start + ">" + inner + "</" + element + ">";
}

}  // namespace

// Recurses through nested blocks and passes the first error up, dropping the HTML built so far.
// The context is changed on the way, since headings count ids and add entries to the table of
// contents, so blocks have to be rendered once and in document order.
std::expected<std::string, std::string> render_block(const Block& b, MarkdownContext& ctx) {
  switch (b.kind) {
    case Block::Kind::CodeBlock: {
      std::string cls = b.lang.empty() ? "" : " class=\"language-" + escape_html(b.lang) + "\"";
      // The line feed before the closing tag is added here, and only for code that is not empty.
      return "<pre><code" + cls + ">" + escape_html(b.code) + (b.code.empty() ? "" : "\n") + "</code></pre>";
    }
    case Block::Kind::Heading:
      return render_heading(b, ctx);
    case Block::Kind::ThematicBreak:
      return std::string("<hr/>");
    case Block::Kind::BlockQuote: {
      std::string inner;
      for (std::size_t k = 0; k < b.children.size(); ++k) {
        auto html = render_block(b.children[k], ctx);
        if (!html) return html;
        if (k > 0) inner.push_back('\n');
        inner += *html;
      }
      if (!b.children.empty()) inner = "\n" + inner + "\n";
      return "<blockquote>" + inner + "</blockquote>";
    }
    case Block::Kind::List:
      return render_list(b, ctx);
    case Block::Kind::Element: {
      std::string children;
      // Children are rendered before the tag name is looked up, so their headings are registered,
      // and their errors reported, even if the component or a void element does not use the HTML.
      // Unlike in a block quote, no line feeds are put between them.
      for (const auto& child : b.children) {
        auto html = render_block(child, ctx);
        if (!html) return html;
        children += *html;
      }
      // Registered components are tried first, so an entry can also take over an ordinary name
      // such as "img".
      auto comp = ctx.options.components.find(b.name);
      if (comp != ctx.options.components.end()) return comp->second(b.attributes, children, b.line);
      // A capital first letter or a dot, as in "Card" or "ui.card", marks a component name. Such a
      // name without a registered component is an error rather than an unknown HTML tag.
      if (!(b.name[0] >= 'A' && b.name[0] <= 'Z') && b.name.find('.') == std::string::npos) {
        if (is_void_element(b.name)) return "<" + b.name + render_attributes(b.attributes) + "/>";
        return "<" + b.name + render_attributes(b.attributes) + ">" + children + "</" + b.name + ">";
      }
      return std::unexpected("línea " + std::to_string(b.line) + ": componente MDX desconocido <" + b.name +
                             "> (regístralo en components)");
    }
    case Block::Kind::Table: {
      // Header and body rows are given the line of the table block, as no separate line per row is
      // used here.
      auto head = render_table_row(b.aligns, "th", b.header, ctx, b.line);
      if (!head) return head;
      std::string body;
      // A table with a header alone gets no <tbody>.
      if (!b.rows.empty()) {
        std::string rows;
        for (std::size_t k = 0; k < b.rows.size(); ++k) {
          auto row = render_table_row(b.aligns, "td", b.rows[k], ctx, b.line);
          if (!row) return row;
          if (k > 0) rows.push_back('\n');
          rows += *row;
        }
        body = "\n<tbody>\n" + rows + "\n</tbody>";
      }
      return "<table>\n<thead>\n" + *head + "\n</thead>" + body + "\n</table>";
    }
    case Block::Kind::Paragraph: {
      auto html = render_inline(b.text, ctx, b.line, false);
      if (!html) return html;
      return "<p>" + *html + "</p>";
    }
  }
  // The cases above all return, so this is reached only by a kind without a case, which renders as
  // nothing.
  return std::string();
}

}  // namespace plugins::markdown

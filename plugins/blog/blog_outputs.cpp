// Blog outputs: the data module, sitemap.xml, robots.txt and the RSS feed.
#include <array>
#include <re2/re2.h>

#include "plugins/blog/blog.h"
#include "plugins/util.h"

namespace plugins {
namespace {

using base::JsonValue;

PluginError blog_error(std::string message) { return PluginError{"orvane-blog", std::move(message)}; }

// The words the bundler refuses as names; an export with one of them would not load.
bool is_reserved_export_name(std::string_view name) {
  // The size must equal the number of words: more than 49 would not compile, while a larger size
  // would leave empty entries that match an empty name.
  static constexpr std::array<std::string_view, 49> kWords = {
      "break",  "case",      "catch",    "class",   "const",     "continue",   "debugger", "default", "delete",
      "do",     "else",      "enum",     "export",  "extends",   "false",      "finally",  "for",     "function",
      "if",     "import",    "in",       "instanceof", "new",    "null",       "return",   "super",   "switch",
      "this",   "throw",     "true",     "try",     "typeof",    "var",        "void",     "while",   "with",
      "yield",  "let",       "static",   "await",   "async",     "implements", "interface", "package", "private",
      "protected", "public", "arguments", "eval"};
  for (auto w : kWords)
    if (w == name) return true;
  return false;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

std::string string_member(const JsonValue& object, const char* key) {
  auto s = option_str(object, key);
  return s ? std::string(*s) : std::string();
}

// One address of the sitemap. An empty lastmod is written as today's date; changefreq and priority
// are not owned, so they must point to literals or to text that outlives the entry.
struct SitemapEntry {
  std::string loc;
  std::optional<std::string> lastmod;
  const char* changefreq;
  const char* priority;
};

}  // namespace

// Missing keys, true, null, numbers and a value of outputs that is not an object all end at the
// fallback. Only false gives nullopt, which makes blog_outputs skip that file: {"rss": false}
// drops the feed and leaves the others.
std::optional<std::string> blog_output_name(const JsonValue& outputs, std::string_view key, std::string_view fallback) {
  if (outputs.is_object()) {
    auto it = outputs.find(key);
    if (it != outputs.end()) {
      if (it->is_string()) return it->get<std::string>();
      if (it->is_boolean() && !it->get<bool>()) return std::nullopt;
    }
  }
  return std::string(fallback);
}

SiteInfo site_info(const JsonValue& site) {
  SiteInfo info;
  // The slashes must go before the defaults are built, because blog_url falls back to origin plus
  // "/blog" and blog_rss_url to blog_url plus "/rss.xml". An origin of "x//" gives "x", "x/blog"
  // and "x/blog/rss.xml"; addresses set in the site data are kept as written.
  info.origin = string_member(site, "origin");
  while (!info.origin.empty() && info.origin.back() == '/') info.origin.pop_back();
  info.name = string_member(site, "name");
  auto blog = option_str(site, "blogUrl");
  info.blog_url = blog ? std::string(*blog) : info.origin + "/blog";
  auto rss = option_str(site, "blogRssUrl");
  info.blog_rss_url = rss ? std::string(*rss) : info.blog_url + "/rss.xml";
  info.robots_disallow = option_string_list(site, "robotsDisallow").value_or(std::vector<std::string>{});
  return info;
}

// Expects posts sorted newest first, as load_blog_posts returns them, because published[0]
// supplies the dates of the blog page and the feed. The first error ends the call without any
// outputs.
PluginResult<std::vector<PluginOutput>> blog_outputs(const PluginContext& context, const std::vector<BlogPost>& posts,
                                                     const std::string& content_dir) {
  const JsonValue& options = context.options;
  JsonValue site = JsonValue::object();
  std::optional<std::string> data_path;
  // The data option of orvane-seo wins over this plugin's own, and with neither the site starts as
  // an empty object.
  if (auto seo = option_str(plugin_options(context.config, "orvane-seo"), "data"))
    data_path = std::string(*seo);
  else if (auto own = option_str(options, "data"))
    data_path = std::string(*own);
  if (data_path) {
    auto loaded = load_json_file(context.root, *data_path);
    if (!loaded) return std::unexpected(blog_error(loaded.error()));
    site = std::move(*loaded);
  }
  // The merge is shallow: an override replaces the whole value of its key, even when both are
  // objects. It is skipped when the loaded file is not an object, as keys could not be set on it.
  if (options.is_object()) {
    auto overrides = options.find("site");
    if (overrides != options.end() && overrides->is_object() && site.is_object()) {
      for (const auto& [key, value] : overrides->items()) site[key] = value;
    }
  }
  const SiteInfo info = site_info(site);

  const std::string export_name = [&] {
    auto e = option_str(options, "exportName");
    return e ? std::string(*e) : std::string("POSTS");
  }();
  // The name is pasted into the module's source, so it must pass both checks: "my-posts" fails the
  // pattern, while "class" matches it and is caught by the word list.
  static const RE2 identifier("^[A-Za-z_$][A-Za-z0-9_$]*$");
  if (!RE2::FullMatch(export_name, identifier) || is_reserved_export_name(export_name)) {
    return std::unexpected(blog_error("exportName: \"" + export_name + "\" no es un identificador de JavaScript válido"));
  }
  auto module_opt = option_str(options, "dataModule");
  const std::string data_module = module_opt ? std::string(*module_opt) : "src/data/blog.ovn";

  std::vector<PluginOutput> out;
  JsonValue all = JsonValue::array();
  for (const auto& p : posts) all.push_back(p);
  std::string module = "/**\n * GENERADO por el plugin orvane-blog desde " + replace_all(content_dir, "*/", "*\\/") +
                       "/*.mdx (no editar a mano; se regenera en cada build y en dev).\n"
                       " * Por post: frontmatter validado + toc + readingMinutes + html (artículo ya compilado desde "
                       "MDX).\n */\nexport const " +
                       export_name + " = " + base::json_pretty(all) + ";\n";
  out.push_back({data_module, to_bytes(module), false});

  // Pointers into posts, which stays unchanged during this call. The order is kept, so the first
  // one is the newest post that is not a draft.
  std::vector<const BlogPost*> published;
  for (const auto& p : posts)
    if (!p.value("draft", false)) published.push_back(&p);
  auto date_of = [](const BlogPost& p) { return p.value("date", std::string()); };

  const JsonValue outputs = options.is_object() && options.contains("outputs") ? options["outputs"] : JsonValue();
  if (auto sitemap_path = blog_output_name(outputs, "sitemap", "sitemap.xml")) {
    std::vector<SitemapEntry> entries;
    entries.push_back({info.origin + "/", std::nullopt, "weekly", "1.0"});
    // The blog page is as fresh as its newest published post; with none it has no date and, like
    // the home page, gets today's.
    entries.push_back({info.blog_url, published.empty() ? std::nullopt : std::optional(date_of(*published[0])), "weekly",
                       "0.8"});
    for (const JsonValue* p : published)
      entries.push_back({info.origin + "/blog/" + p->value("slug", std::string()), date_of(*p), "monthly", "0.7"});
    std::string body;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      if (i > 0) body += "\n";
      body += "  <url>\n    <loc>" + escape_xml(e.loc) + "</loc>\n    <lastmod>" + e.lastmod.value_or(today_iso_date()) +
              "</lastmod>\n    <changefreq>" + e.changefreq + "</changefreq>\n    <priority>" + e.priority +
              "</priority>\n  </url>";
    }
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n" +
                      body + "\n</urlset>\n";
    out.push_back({*sitemap_path, to_bytes(doc), true});
  }

  if (auto robots_path = blog_output_name(outputs, "robots", "robots.txt")) {
    std::string lines;
    for (std::size_t i = 0; i < info.robots_disallow.size(); ++i) {
      if (i > 0) lines += "\n";
      lines += "Disallow: " + info.robots_disallow[i];
    }
    std::string text = "User-agent: *\nAllow: /\n" + lines + "\n\nSitemap: " + info.origin + "/sitemap.xml\n";
    out.push_back({*robots_path, to_bytes(text), true});
  }

  if (auto rss_path = blog_output_name(outputs, "rss", "blog/rss.xml")) {
    JsonValue rss = options.is_object() && options.contains("rss") ? options["rss"] : JsonValue();
    auto title = option_str(rss, "title");
    auto description = option_str(rss, "description");
    auto language = option_str(rss, "language");
    std::string channel_title = title ? std::string(*title) : info.name + " Blog";
    std::string channel_description = description ? std::string(*description) : "Updates from " + info.name + ".";
    std::string channel_language = language ? std::string(*language) : "en-us";
    // Taken from the newest published post rather than the clock, so rebuilding unchanged posts on
    // another day keeps this value; only a feed without posts carries today's date.
    std::string last_build = rfc822_date(published.empty() ? today_iso_date() : date_of(*published[0]));
    std::string items;
    for (std::size_t i = 0; i < published.size(); ++i) {
      const JsonValue& p = *published[i];
      // Escaped once here because link and guid both use it. The sitemap builds the same address
      // from origin and slug, so the two must change together.
      std::string link = escape_xml(info.origin + "/blog/" + p.value("slug", std::string()));
      std::string categories;
      if (auto tags = option_string_list(p, "tags"))
        for (const auto& t : *tags) categories += "<category>" + escape_xml(t) + "</category>";
      if (i > 0) items += "\n";
      items += "<item>\n  <title>" + escape_xml(string_member(p, "title")) + "</title>\n  <link>" + link +
               "</link>\n  <guid isPermaLink=\"true\">" + link + "</guid>\n  <description>" +
               escape_xml(string_member(p, "description")) + "</description>\n  <pubDate>" + rfc822_date(date_of(p)) +
               "</pubDate>\n  <author>" + escape_xml(string_member(p, "author")) + "</author>\n  " + categories +
               "\n</item>";
    }
    // Items go in as they are, since their fields were escaped above and a second pass would turn
    // their tags into text. The self link comes from blog_rss_url, not rss_path; the defaults of
    // both end in "blog/rss.xml".
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n"
                      "  <channel>\n"
                      "    <title>" + escape_xml(channel_title) + "</title>\n"
                      "    <link>" + escape_xml(info.blog_url) + "</link>\n"
                      "    <description>" + escape_xml(channel_description) + "</description>\n"
                      "    <language>" + escape_xml(channel_language) + "</language>\n"
                      "    <lastBuildDate>" + last_build + "</lastBuildDate>\n"
                      "    <atom:link href=\"" + escape_xml(info.blog_rss_url) +
                      "\" rel=\"self\" type=\"application/rss+xml\"/>\n"
                      "    " + items + "\n"
                      "  </channel>\n"
                      "</rss>";
    out.push_back({*rss_path, to_bytes(doc), true});
  }
  return out;
}

std::vector<std::string> blog_watch_patterns() { return {"content/blog/**/*.mdx", "src/data/site.json"}; }

}  // namespace plugins

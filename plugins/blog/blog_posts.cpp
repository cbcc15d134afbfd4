// Blog posts: reading the content folder, front-matter validation, compilation and ordering.
#include <algorithm>
#include <cstdio>
#include <re2/re2.h>
#include <set>

#include "plugins/blog/blog.h"
#include "plugins/frontmatter/frontmatter.h"
#include "plugins/mdx/mdx.h"
#include "plugins/util.h"

namespace plugins {
namespace {

using base::JsonValue;

PluginError blog_error(std::string message) { return PluginError{"orvane-blog", std::move(message)}; }

bool non_empty_string(const JsonValue* v) { return v && v->is_string() && !v->get_ref<const std::string&>().empty(); }

bool all_strings(const JsonValue& v) {
  return v.is_array() && std::all_of(v.begin(), v.end(), [](const JsonValue& e) { return e.is_string(); });
}

// The pointer refers into the object and holds only while that object is neither changed nor
// destroyed.
const JsonValue* find(const JsonValue& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Builds the post object up to heroImage, or the validation messages of the front matter.
std::expected<BlogPost, std::vector<std::string>> validate(const JsonValue& given) {
  // Front matter that is not an object is checked as an empty one, so all five required keys are
  // reported instead of failing on a lookup. It is static because fm refers to it.
  static const JsonValue kEmpty = JsonValue::object();
  const JsonValue& fm = given.is_object() ? given : kEmpty;
  // The fixed width matters beyond validation: it lets load_blog_posts sort dates as plain text.
  static const RE2 date_re("^[0-9]{4}-[0-9]{2}-[0-9]{2}$");
  // Accepts "a-b2"; refuses "A-b", "a--b" and "-a".
  static const RE2 slug_re("^[a-z0-9]+(?:-[a-z0-9]+)*$");
  std::vector<std::string> errors;
  for (const char* key : {"title", "description", "author"}) {
    if (!non_empty_string(find(fm, key))) errors.push_back(std::string(key) + ": " + key + " is required");
  }
  const JsonValue* date = find(fm, "date");
  if (!(date && date->is_string() && RE2::FullMatch(date->get_ref<const std::string&>(), date_re)))
    errors.emplace_back("date: date must be ISO format YYYY-MM-DD");
  const JsonValue* slug = find(fm, "slug");
  if (!(slug && slug->is_string() && RE2::FullMatch(slug->get_ref<const std::string&>(), slug_re)))
    errors.emplace_back("slug: slug must be kebab-case");
  JsonValue tags = JsonValue::array();
  // A missing key gives an empty list, but an explicit null is an error, unlike the optional
  // strings below, where null counts as missing.
  if (const JsonValue* t = find(fm, "tags")) {
    if (all_strings(*t))
      tags = *t;
    else
      errors.emplace_back("tags: expected array of strings");
  }
  bool draft = false;
  if (const JsonValue* d = find(fm, "draft")) {
    if (d->is_boolean())
      draft = d->get<bool>();
    else
      errors.emplace_back("draft: expected boolean");
  }
  std::optional<JsonValue> intro;
  if (const JsonValue* in = find(fm, "intro")) {
    if (!in->is_object()) {
      errors.emplace_back("intro: expected object");
    } else {
      JsonValue value = JsonValue::object();
      JsonValue paragraphs = JsonValue::array();
      if (const JsonValue* p = find(*in, "paragraphs")) {
        if (all_strings(*p))
          paragraphs = *p;
        else
          errors.emplace_back("intro.paragraphs: expected array of strings");
      }
      // heading is added before paragraphs, so it also comes first in the data module; paragraphs
      // is present even when the source omits it.
      if (const JsonValue* h = find(*in, "heading")) {
        if (h->is_string())
          value["heading"] = *h;
        else
          errors.emplace_back("intro.heading: expected string");
      }
      value["paragraphs"] = std::move(paragraphs);
      intro = std::move(value);
    }
  }
  // The order of these keys counts twice: it is the member order of the post, and heroImage reads
  // positions 2 and 3.
  std::vector<std::pair<const char*, std::optional<std::string>>> optional_strings;
  for (const char* key : {"authorAvatar", "readTime", "backgroundImage", "coverImage"}) {
    const JsonValue* v = find(fm, key);
    if (!v || v->is_null()) {
      optional_strings.emplace_back(key, std::nullopt);
    } else if (v->is_string()) {
      optional_strings.emplace_back(key, v->get<std::string>());
    } else {
      optional_strings.emplace_back(key, std::nullopt);
      errors.push_back(std::string(key) + ": expected string");
    }
  }
  // The messages are gathered so that one run shows all of them. Past this point title,
  // description, date, author and slug are known to exist, which the const lookups below need.
  if (!errors.empty()) return std::unexpected(std::move(errors));

  BlogPost post = JsonValue::object();
  post["title"] = fm["title"];
  post["description"] = fm["description"];
  post["date"] = fm["date"];
  post["author"] = fm["author"];
  for (const auto& [key, value] : optional_strings)
    if (value) post[key] = *value;
  if (intro) post["intro"] = std::move(*intro);
  post["slug"] = fm["slug"];
  post["tags"] = std::move(tags);
  post["draft"] = draft;
  const auto& background = optional_strings[2].second;
  const auto& cover = optional_strings[3].second;
  if (background)
    post["heroImage"] = *background;
  else if (cover)
    post["heroImage"] = *cover;
  return post;
}

}  // namespace

// Handles files in name order and stops at the first one that fails to parse, validate or compile,
// so the caller gets either all posts or one error.
PluginResult<std::vector<BlogPost>> load_blog_posts(const PluginContext& context, const PostSet& posts,
                                                    const std::string& content_dir) {
  const MdxOptions options = mdx_options(context.root, plugin_options(context.config, "orvane-mdx"), true);
  std::vector<BlogPost> out;
  for (const auto& [name, text] : posts) {
    const std::string display = content_dir + "/" + name;
    const std::string full = join_root(context.root, display).string();
    auto doc = parse_frontmatter(text, display);
    if (!doc) return std::unexpected(blog_error(doc.error()));
    auto post = validate(doc->frontmatter);
    if (!post) return std::unexpected(blog_error("Invalid blog frontmatter in " + full + ": " + joined(post.error(), "; ")));
    // Strips the suffix as often as it occurs, so "a.mdx.mdx" is compared as "a". A mismatch only
    // warns; links are built from the slug, not from the file name.
    std::string stem = name;
    while (stem.ends_with(".mdx")) stem.resize(stem.size() - 4);
    // Use this reference before toc is added below: the object keeps its members in a growing
    // array, so adding one can move the slug.
    const std::string& slug = (*post)["slug"].get_ref<const std::string&>();
    if (stem != slug) {
      std::string warning = "orvane-blog: aviso: " + display + " tiene slug \"" + slug + "\" distinto del nombre del archivo\n";
      std::fputs(warning.c_str(), stderr);
    }
    auto compiled = compile_mdx(*doc, display, options);
    if (!compiled) return std::unexpected(blog_error(compiled.error()));
    // heroImage is a copy made by validate, so it needs its own rewrite.
    for (const char* key : {"authorAvatar", "backgroundImage", "coverImage", "heroImage"}) {
      auto it = post->find(key);
      if (it != post->end() && it->is_string()) *it = rewrite_asset_url(options, it->get_ref<const std::string&>());
    }
    JsonValue toc = JsonValue::array();
    for (const auto& [id, title] : compiled->toc) toc.push_back(JsonValue{{"id", id}, {"title", title}});
    (*post)["toc"] = std::move(toc);
    (*post)["readingMinutes"] = compiled->reading_minutes;
    (*post)["html"] = rewrite_asset_urls(options, compiled->html);
    out.push_back(std::move(*post));
  }
  // Zero-padded dates compare as text in time order, since month "10" is greater than "09", and
  // the greater one goes first. The sort is stable, so posts of the same date stay in file name
  // order.
  std::stable_sort(out.begin(), out.end(), [](const BlogPost& a, const BlogPost& b) {
    return a.value("date", std::string()) > b.value("date", std::string());
  });
  // Drafts take part, so a draft and a published post cannot share a slug.
  std::set<std::string> seen;
  for (const auto& post : out) {
    const std::string& slug = post["slug"].get_ref<const std::string&>();
    if (!seen.insert(slug).second) return std::unexpected(blog_error("slug duplicado \"" + slug + "\""));
  }
  return out;
}

PluginResult<std::vector<PluginOutput>> blog_generate(const PluginContext& context) {
  auto content = option_str(context.options, "contentDir");
  const std::string content_dir = content ? std::string(*content) : "content/blog";
  PostSet posts = read_folder_texts(join_root(context.root, content_dir), ".mdx");
  std::vector<PluginOutput> mirrors;
  // Files from sourceDir replace files of the same name in contentDir, and files found only in
  // contentDir stay. The merged set is used from memory, so this run does not depend on the copies
  // being written.
  if (auto source = option_str(context.options, "sourceDir")) {
    for (auto& [name, text] : read_folder_texts(join_root(context.root, *source), ".mdx")) {
      auto it = posts.find(name);
      // Only new or changed files are copied. The copy is made before text is moved into posts
      // below.
      if (it == posts.end() || it->second != text) {
        mirrors.push_back({(std::filesystem::path(content_dir) / name).string(), to_bytes(text), false});
      }
      posts[name] = std::move(text);
    }
  }
  auto loaded = load_blog_posts(context, posts, content_dir);
  if (!loaded) return std::unexpected(loaded.error());
  auto outputs = blog_outputs(context, *loaded, content_dir);
  if (!outputs) return outputs;
  // Copies come first in the result; an error above returns no copies at all.
  mirrors.insert(mirrors.end(), std::make_move_iterator(outputs->begin()), std::make_move_iterator(outputs->end()));
  return mirrors;
}

}  // namespace plugins

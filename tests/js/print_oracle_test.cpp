// The printer against the npm oracles: the test262 parser corpus, acorn's trees, the behaviour
// of printed packages under node, and three source-map libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/json.h"
#include "js/parse.h"
#include "js/print.h"
#include "js/sourcemap.h"
#include "tests/js/package_copies.h"
#include "tests/support/oracle.h"
#include "tests/support/run.h"

namespace fs = std::filesystem;

namespace {

const fs::path& kModules = testsupport::kOracleModules;
const fs::path& kScripts = testsupport::kOracleScripts;


// code has meaning only when ok is true; otherwise error holds the first diagnostic's message, or
// "?" if the parser gave none.
struct PrintResult {
  bool ok = false;
  std::string code;
  std::string error;
};

// The tree lives in the local arena, so printing has to finish before the return and only strings
// leave. print also takes the source text, which must be the same text that was parsed.
PrintResult parse_print(const std::string& text, js::Goal goal, bool jsx, bool readable = false) {
  js::Arena arena;
  js::ParseOptions po;
  po.type.goal = goal;
  po.type.jsx = jsx;
  js::ParseResult r = js::parse(arena, text, po);
  // A missing program is what counts as failure; diagnostics that come along with a program are
  // ignored.
  if (!r.program) return {false, "", r.diagnostics.empty() ? "?" : r.diagnostics[0].message};
  js::PrintOptions options;
  options.minified = !readable;
  return {true, js::print(*r.program, text, options), ""};
}

// The process id keeps test processes running at the same time apart. Anything left under the same
// name is deleted first, so a second call with one name in one process empties the first
// directory.
fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("engine-print-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A missing directory gives an empty list, so an absent package adds no files instead of failing;
// callers that need files must check the count. Extensions include the dot and only the last one
// counts: x.module.js matches ".js".
std::vector<fs::path> files_under(const fs::path& dir, std::initializer_list<std::string_view> extensions) {
  std::vector<fs::path> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) out.push_back(e.path());
  }
  // Directory iteration has no fixed order; sorting keeps the reports and the numbering of output
  // files repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

struct CorpusFile {
  fs::path path;
  js::Goal goal;
  bool jsx = false;
};

std::vector<CorpusFile> test262_pass() {
  std::vector<CorpusFile> out;
  for (const fs::path& p : files_under(kModules / "test262-parser-tests/pass", {".js"})) {
    // The goal comes from the file name alone: x.module.js is parsed as a module, x.js as a
    // script.
    bool module = p.filename().string().ends_with(".module.js");
    out.push_back({p, module ? js::Goal::Module : js::Goal::Script});
  }
  return out;
}

std::vector<CorpusFile> package_corpora() {
  std::vector<CorpusFile> out;
  auto add = [&](const fs::path& dir, std::initializer_list<std::string_view> ext) {
    for (const fs::path& p : files_under(dir, ext)) out.push_back({p, js::Goal::Module});
  };
  // files_under descends into subdirectories, so the parent check keeps just the files directly in
  // lodash-es.
  for (const fs::path& p : files_under(kModules / "lodash-es", {".js"}))
    if (p.parent_path() == kModules / "lodash-es") out.push_back({p, js::Goal::Module});
  add(kModules / "preact/dist", {".mjs"});
  add(kModules / "preact/hooks/dist", {".mjs"});
  add(kModules / "three/build", {".js"});
  add(kModules / "d3-array/dist", {".js", ".mjs"});
  add(kModules / "rxjs/dist/esm", {".js"});
  add(kModules / "date-fns", {".js"});
  add(kModules / "underscore/modules", {".js"});
  // CommonJS without module syntax: the unambiguous goal reads it as a script.
  for (const fs::path& p : files_under(kModules / "rxjs/dist/cjs", {".js"})) out.push_back({p, js::Goal::Script});
  for (const fs::path& p : files_under(fs::path(FIXTURES_DIR) / "js/print", {".jsx"}))
    out.push_back({p, js::Goal::Module, true});
  return out;
}

std::string read(const fs::path& p) { return testsupport::slurp(p); }

// Searches PATH by hand and takes the first directory holding an entry named node. For "/a:/b" it
// tries /a/node, then /b/node; the last entry has no colon, which empties rest and ends the loop.
// An unset PATH falls back to two usual directories.
std::string node() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/usr/local/bin";
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    fs::path candidate = fs::path(rest.substr(0, colon)) / "node";
    if (fs::exists(candidate)) return candidate.string();
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return "/usr/bin/node";
}

}  // namespace

// The twins in pass-explicit/ are meant to differ only in whitespace, comments, parentheses and
// semicolons; such twins must print byte for byte the same. Some twins are other programs (other
// constants, names or key spellings): acorn, with parentheses ignored, tells them apart, and they
// are only counted. Printing the output again must change nothing, and the readable layout must
// read back to the same program.
TEST(OraclePrintTest262, ExplicitTwinsPrintTheSameAndPrintingIsAFixedPoint) {
  REQUIRE_ORACLE(kModules / "test262-parser-tests/pass");
  int files = 0, twins = 0, parse_failures = 0, fixed_point_failures = 0, readable_failures = 0;
  std::string report;
  // The key is the path written as "orig" in the list, because the script's answers are matched
  // against it below.
  std::map<std::string, std::pair<std::string, std::string>> differing;  // pass file -> both prints
  fs::path dir = scratch("twins");
  std::ofstream list(dir / "list.jsonl");
  for (const CorpusFile& f : test262_pass()) {
    ++files;
    PrintResult p = parse_print(read(f.path), f.goal, false);
    if (!p.ok) {
      ++parse_failures;
      // The limit bounds the text, not the counting: the counters go on after the report is full.
      // It is checked before appending, so the last entry may run past it.
      if (report.size() < 3000) report += "parse " + f.path.filename().string() + ": " + p.error + "\n";
      continue;
    }
    // Goes from pass/x.js to pass-explicit/x.js: the same file name in the sibling directory.
    fs::path twin = f.path.parent_path().parent_path() / "pass-explicit" / f.path.filename();
    if (fs::exists(twin)) {
      ++twins;
      PrintResult q = parse_print(read(twin), f.goal, false);
      if (!q.ok || q.code != p.code) {
        differing[f.path.string()] = {p.code, q.ok ? q.code : q.error};
        // Here "printed" names the twin's source file, not printer output. The tree comparison
        // takes two paths, so it can also judge whether two hand-written files are the same
        // program.
        base::JsonValue item = {{"orig", f.path.string()}, {"printed", twin.string()},
                                {"module", f.goal == js::Goal::Module}, {"jsx", false}};
        list << item.dump() << "\n";
      }
    }
    // Parsing the output and printing it once more must give the identical text.
    PrintResult again = parse_print(p.code, f.goal, false);
    if (!again.ok || again.code != p.code) {
      ++fixed_point_failures;
      if (report.size() < 3000)
        report += "reprint " + f.path.filename().string() + ":\n  " + p.code + "\n  " +
                  (again.ok ? again.code : again.error) + "\n";
    }
    // The readable layout reads back to the same program.
    PrintResult readable = parse_print(read(f.path), f.goal, false, true);
    // The readable text is parsed and printed minified, then compared with the direct minified
    // print. Layout drops out that way, and what remains is a difference in the program.
    PrintResult back = parse_print(readable.code, f.goal, false);
    if (!back.ok || back.code != p.code) {
      ++readable_failures;
      if (report.size() < 3000)
        report += "readable " + f.path.filename().string() + ":\n" + readable.code + "\n  " +
                  (back.ok ? back.code : back.error) + "\n";
    }
  }
  // Closing flushes the buffered lines; node would otherwise read a list with its end missing.
  list.close();
  std::set<std::string> other_programs;
  // With no differing twins there is nothing to ask acorn, and the set of other programs stays
  // empty.
  if (!differing.empty()) {
    auto r = testsupport::run({node(), (kScripts / "print_trees.mjs").string(), (dir / "list.jsonl").string()}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    base::JsonValue s = base::JsonValue::parse(r.out);
    for (const auto& d : s["different"]) other_programs.insert(d["file"].get<std::string>());
  }
  int same_program_diffs = 0;
  for (const auto& [file, prints] : differing) {
    if (other_programs.count(file)) continue;
    ++same_program_diffs;
    // This limit is higher than the 3000 used in the loop, so twin differences still find room
    // after earlier failures have filled their share.
    if (report.size() < 6000)
      report += "twin " + fs::path(file).filename().string() + ":\n  " + prints.first + "\n  " + prints.second + "\n";
  }
  std::printf("test262 pass/: %d files, %d parse failures; %d twins, %zu other programs, %d of the rest print "
              "differently; %d not a fixed point; %d readable prints read back differently\n",
              files, parse_failures, twins, other_programs.size(), same_program_diffs, fixed_point_failures,
              readable_failures);
  // Guards against an empty success: if few twins were found, or nearly all were judged to be
  // other programs, the zero below would prove little.
  EXPECT_GT(twins - static_cast<int>(other_programs.size()), 1800);
  EXPECT_EQ(same_program_diffs, 0) << report;
  EXPECT_EQ(fixed_point_failures, 0) << report;
  EXPECT_EQ(readable_failures, 0) << report;
  EXPECT_EQ(parse_failures, 0) << report;
  fs::remove_all(dir);
}

// acorn reads every printed file to the same tree as the original (positions, raw texts and
// parentheses aside), over test262's pass/ and the package corpora.
TEST(OraclePrintAcorn, PrintedFilesParseToTheSameTree) {
  REQUIRE_ORACLE(kModules / "acorn");
  fs::path dir = scratch("acorn");
  std::ofstream list(dir / "list.jsonl");
  std::vector<CorpusFile> corpus = test262_pass();
  std::vector<CorpusFile> packages = package_corpora();
  corpus.insert(corpus.end(), packages.begin(), packages.end());
  int written = 0, fixed_point_failures = 0;
  std::string report;
  for (const CorpusFile& f : corpus) {
    std::string text = read(f.path);
    PrintResult p = parse_print(text, f.goal, f.jsx);
    if (!p.ok) continue;  // counted by the parser's own oracle
    // For the test262 files the fixed point is covered by the twins test, so only the other
    // corpora are printed twice here.
    if (f.path.string().find("test262") == std::string::npos) {
      PrintResult again = parse_print(p.code, f.goal, f.jsx);
      if (!again.ok || again.code != p.code) {
        ++fixed_point_failures;
        if (report.size() < 2000) report += "not a fixed point: " + f.path.string() + "\n";
      }
    }
    // Output files are numbered because packages share file names such as index.js. The number
    // grows only for files that parsed, so written is also the count of list entries; "orig" leads
    // back from a number to its source.
    fs::path out = dir / (std::to_string(written++) + ".js");
    testsupport::spit(out, p.code);
    // The output is named .js even for JSX input, so the jsx and module fields are what tell the
    // script how to read both files.
    base::JsonValue item = {{"orig", f.path.string()}, {"printed", out.string()},
                            {"module", f.goal == js::Goal::Module}, {"jsx", f.jsx}};
    list << item.dump() << "\n";
  }
  list.close();
  auto r = testsupport::run({node(), (kScripts / "print_trees.mjs").string(), (dir / "list.jsonl").string()}, dir);
  ASSERT_EQ(r.code, 0) << r.err;
  base::JsonValue s = base::JsonValue::parse(r.out);
  // Originals that acorn rejects are reported but not held against the printer; a printed file
  // that acorn rejects fails the test below.
  std::printf("acorn: %d printed files, %d equal trees, %zu originals acorn rejects, %zu printed rejected, %zu differ\n",
              written, s["equal"].get<int>(), s["acorn_rejects_original"].size(), s["acorn_rejects_printed"].size(),
              s["different"].size());
  EXPECT_EQ(s["acorn_rejects_printed"].size(), 0u) << s["acorn_rejects_printed"].dump(1).substr(0, 3000);
  EXPECT_EQ(s["different"].size(), 0u) << s["different"].dump(1).substr(0, 3000);
  EXPECT_EQ(fixed_point_failures, 0) << report;
  fs::remove_all(dir);
}

// Copies printed by `jstool print` of lodash-es, preact (with hooks), three, d3-array, date-fns, rxjs (ESM and
// CommonJS) and underscore's modules give the same results as the originals for a fixed list of
// calls per package, and printing a printed file again changes nothing.
TEST(OraclePrintBehaviour, PrintedPackagesBehaveAsTheOriginals) {
  REQUIRE_ORACLE(kModules / "preact-render-to-string");
  // Node looks up bare imports in directories of this name, so the copies have to sit inside one.
  // It is a level below the scratch directory, which is why the cleanup removes the parent.
  fs::path root = scratch("behaviour") / "node_modules";
  int fixed_point_failures = 0;
  std::string report;
  testsupport::PackageCopies copies = testsupport::make_package_copies(root, "print");
  for (const testsupport::PackageFile& f : copies.files) {
    std::string code = read(f.copy);
    js::Arena arena;
    js::ParseOptions po;
    po.type.goal = f.goal;
    js::ParseResult parsed = js::parse(arena, code, po);
    // Printing here uses the default options, so they have to give the same layout as the copies
    // on disk. A copy that does not parse counts as a failed fixed point, and the check for a
    // program must come first because print dereferences it.
    if (!parsed.program || js::print(*parsed.program, code) != code) {
      ++fixed_point_failures;
      if (report.size() < 2000) report += "not a fixed point: " + f.original.string() + "\n";
    }
  }
  std::printf("printed %zu package files, %zu failed\n", copies.files.size(), copies.failures.size());
  // The message is built only when the assertion fails, and then the list has a first element to
  // index.
  ASSERT_TRUE(copies.failures.empty()) << copies.failures.size() << " files fail, first: " << copies.failures[0];
  // A lower bound on the files copied, so that a package lost from the copies cannot pass
  // unnoticed once the total falls to 2700 or below.
  EXPECT_GT(copies.files.size(), 2700u);
  EXPECT_EQ(fixed_point_failures, 0) << report;
  auto r = testsupport::run({node(), (kScripts / "print_behaviour.mjs").string(), kModules.string(), root.string()},
                            root);
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
  base::JsonValue s = base::JsonValue::parse(r.out);
  std::printf("behaviour: %d calls, %zu differ; per package: %s\n", s["total"].get<int>(), s["different"].size(),
              s["packages"].dump().c_str());
  EXPECT_GT(s["total"].get<int>(), 300);
  EXPECT_EQ(s["different"].size(), 0u) << s["different"].dump(1).substr(0, 6000);
  fs::remove_all(root.parent_path());
}

// Our map of printed three.core.js loads in trace-mapping and source-map-js, sourcemap-codec decodes
// it to our tokens, traced identifiers land on their original names, and our decoder reads the
// library's encoding of random token sets.
TEST(OracleSourceMap, LibrariesReadOurMapsAndWeReadTheirs) {
  REQUIRE_ORACLE(kModules / "@jridgewell/trace-mapping");
  fs::path dir = scratch("sourcemap");
  fs::path input = kModules / "three/build/three.core.js";
  std::string text = read(input);
  js::Arena arena;
  js::ParseResult parsed = js::parse(arena, text, js::ParseOptions{});
  ASSERT_TRUE(parsed.program);
  // The order matters: add_source registers the text and returns the index that the tokens refer
  // to, print fills the builder through the pointer in options, and only then can finish hand out
  // a complete map.
  js::SourceMapBuilder builder;
  js::PrintOptions options;
  options.map = &builder;
  options.map_source = builder.add_source("three.core.js", text);
  std::string code = js::print(*parsed.program, text, options);
  js::SourceMap map = builder.finish();
  std::string json = js::write_json(map);
  auto back = js::read_json(json);
  ASSERT_TRUE(back);
  // The map has to survive our own JSON writer and reader before the libraries see it, so a fault
  // on our side shows up here first.
  EXPECT_EQ(back->tokens, map.tokens);
  testsupport::spit(dir / "out.js", code);
  testsupport::spit(dir / "out.js.map", json);
  base::JsonValue tokens = base::JsonValue::array();
  for (const js::MapToken& t : map.tokens) {
    auto opt = [](bool has, js::u32 v) { return has ? static_cast<std::int64_t>(v) : -1; };
    tokens.push_back({t.gen_line, t.gen_col, opt(t.has_source, t.source), opt(t.has_source, t.src_line),
                      opt(t.has_source, t.src_col), opt(t.has_name, t.name)});
  }
  testsupport::spit(dir / "tokens.json", tokens.dump());
  // The first four paths are inputs for the script. random.json does not exist yet: the script
  // leaves it in the scratch directory, and the test reads it after the run.
  auto r = testsupport::run({node(), (kScripts / "sourcemap_check.mjs").string(), input.string(),
                             (dir / "out.js").string(), (dir / "out.js.map").string(), (dir / "tokens.json").string(),
                             (dir / "random.json").string()},
                            dir);
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
  base::JsonValue s = base::JsonValue::parse(r.out);
  std::printf("source map: %d tokens; %d identifiers sampled, %d traced by trace-mapping, %d by source-map-js\n",
              s["tokens"].get<int>(), s["sampled"].get<int>(), s["traced"].get<int>(), s["consumer_traced"].get<int>());
  EXPECT_TRUE(s["decode_equal"].get<bool>());
  // The two equalities below would also hold for zero samples, so a minimum is required.
  EXPECT_GT(s["sampled"].get<int>(), 1000);
  EXPECT_EQ(s["traced"], s["sampled"]) << s["misses"].dump(1);
  EXPECT_EQ(s["consumer_traced"], s["sampled"]);

  // The other direction: each set holds a mappings string and the tokens it stands for, in the
  // same six-column rows as tokens.json.
  base::JsonValue sets = base::JsonValue::parse(read(dir / "random.json"));
  int decoded_equal = 0;
  for (const auto& set : sets) {
    auto ours = js::decode_mappings(set["mappings"].get<std::string>());
    ASSERT_TRUE(ours) << set["mappings"];
    std::vector<js::MapToken> expected;
    for (const auto& t : set["tokens"]) {
      js::MapToken m;
      m.gen_line = t[0].get<js::u32>();
      m.gen_col = t[1].get<js::u32>();
      // A negative column means absent. The fields behind it then keep their defaults in MapToken,
      // and since whole tokens are compared, the decoder has to leave them at those values too.
      m.has_source = t[2].get<int>() >= 0;
      if (m.has_source) {
        m.source = t[2].get<js::u32>();
        m.src_line = t[3].get<js::u32>();
        m.src_col = t[4].get<js::u32>();
      }
      m.has_name = t[5].get<int>() >= 0;
      if (m.has_name) m.name = t[5].get<js::u32>();
      expected.push_back(m);
    }
    // Sets are compared whole, order included, and a mismatch only lowers the count, so the
    // remaining sets are still checked.
    if (*ours == expected) ++decoded_equal;
  }
  EXPECT_EQ(decoded_equal, static_cast<int>(sets.size()));
  fs::remove_all(dir);
}

// JSX fixtures render to the same HTML through esbuild's JSX transform and preact-render-to-string,
// from the original text and from the printed one.
TEST(OraclePrintJsx, PrintedJsxRendersTheSameHtml) {
  REQUIRE_ORACLE(kModules / "preact-render-to-string");
  fs::path dir = scratch("jsx");
  // After the two directories the arguments come in pairs, original then printed, added in the
  // loop below.
  std::vector<std::string> argv = {node(), (kScripts / "print_jsx_render.mjs").string(), kModules.string(), dir.string()};
  int files = 0;
  for (const fs::path& f : files_under(fs::path(FIXTURES_DIR) / "js/print", {".jsx"})) {
    // Only fixtures with this name are rendered; the other JSX files are covered by the acorn
    // comparison through package_corpora.
    if (f.filename() != "render.jsx") continue;
    PrintResult p = parse_print(read(f), js::Goal::Module, true);
    ASSERT_TRUE(p.ok) << f << ": " << p.error;
    fs::path out = dir / ("printed-" + f.filename().string());
    testsupport::spit(out, p.code);
    argv.push_back(f.string());
    argv.push_back(out.string());
    ++files;
  }
  // files_under returns nothing for a missing directory, so without this check the test would pass
  // with no fixture rendered.
  ASSERT_GT(files, 0);
  auto r = testsupport::run(argv, dir);
  ASSERT_EQ(r.code, 0) << r.err.substr(0, 3000);
  base::JsonValue results = base::JsonValue::parse(r.out);
  for (const auto& item : results) {
    EXPECT_TRUE(item["equal"].get<bool>()) << item.dump(1);
    // Two empty renderings would be equal as well; the minimum length makes sure real HTML was
    // compared.
    EXPECT_GT(item["length"].get<int>(), 200);
  }
  fs::remove_all(dir);
}

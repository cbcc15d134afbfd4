// The program as users run it: dispatch, usage text, exit codes and where messages go.
#include <gtest/gtest.h>

#include "tests/support/engine.h"

using testsupport::normalize_log;
using testsupport::run_engine;
using testsupport::slurp;
using testsupport::spit;
using testsupport::TempDir;

// The word after the help word is ignored, and the text goes to standard output with exit code 0.
TEST(Cli, HelpTextIsExact) {
  std::string want = slurp(std::string(FIXTURES_DIR) + "/cli/help.txt");
  // The size is checked on its own, so a fixture that was emptied or changed in length fails here
  // instead of serving as the new expected text.
  ASSERT_EQ(want.size(), 464u);
  for (const char* word : {"help", "--help", "-h"}) {
    auto r = run_engine({word, "ignored"});
    EXPECT_EQ(r.code, 0) << word;
    EXPECT_EQ(r.out, want) << word;
    EXPECT_EQ(r.err, "") << word;
  }
}

TEST(Cli, ServerOptionErrorGoesToStandardErrorWithExitOne) {
  auto r = run_engine({"--port", "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  // Process id and time differ on each run; normalize_log replaces them with fixed words so that
  // the whole line can be compared.
  EXPECT_EQ(normalize_log(r.err), "[Orvane] PID  - TIME   ERROR [Engine] invalid port: x\n");

  // An unknown first word is read as a server option too, so the same error shows.
  r = run_engine({"biuld", "--port=70000"});
  // 70000 is a valid number but lies above 65535, the highest port, and gets the same message as
  // "x".
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(normalize_log(r.err), "[Orvane] PID  - TIME   ERROR [Engine] invalid port: 70000\n");

  // The tag in brackets follows the command: Dev and Serve here, Engine when the program starts
  // without a known command.
  r = run_engine({"dev", "--host", "nowhere"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ERROR [Dev] invalid --host address: nowhere"), std::string::npos) << r.err;
  r = run_engine({"serve", "--dir"});
  EXPECT_NE(r.err.find("ERROR [Serve] --dir needs a value"), std::string::npos) << r.err;
}

// The folder is empty, so loading the configuration fails first; the extra words change nothing.
TEST(Cli, BuildOutsideAnAppFailsWithTheLoaderMessage) {
  TempDir t;
  auto r = run_engine({"build", "extra", "words"}, t.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(normalize_log(r.err),
            "[Orvane] PID  - TIME   ERROR [Build] orvane.json not found in the current directory. Run this inside "
            "an app created with 'orvane new'.\n");
}

// The level is recognised despite the blanks around it. The empty configuration has no mode, so
// the build fails and leaves an error line to show that only the lower levels are hidden.
TEST(Cli, LogLevelErrorHidesInfoLines) {
  TempDir t;
  spit(t.path / "orvane.json", "{}");
  auto r = run_engine({"build"}, t.path, {"ORVANE_LOG_LEVEL= ERROR "});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");  // the jsconfig.json notice is an info line
  EXPECT_NE(r.err.find("Unknown mode in orvane.json: ''"), std::string::npos) << r.err;
}

// /dev/full opens normally but fails every write with ENOSPC. Output this short can sit in a
// buffer until the final flush, so an unchecked flush would end with exit code 0. The shell is
// there for the redirection: the argument after the script becomes $0, and exec makes the engine's
// exit code the one that is seen.
TEST(Cli, MinifyToAFullDiskFails) {
  TempDir t;
  spit(t.path / "a.js", "export const answer = 42;\n");
  auto r = testsupport::run({"/bin/sh", "-c", "exec \"$0\" minify a.js > /dev/full", ENGINE_BIN}, t.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ERROR [Minify] standard output: No space left on device"), std::string::npos) << r.err;
}

TEST(Cli, MinifyArguments) {
  TempDir t;
  spit(t.path / "a.js", "export const a = 1;\n");
  spit(t.path / "b.js", "export const b = 2;\n");
  // `args` is taken by value, so putting the command in front does not touch the caller's list.
  auto out_of = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "minify");
    return run_engine(args, t.path);
  };
  // With several files given, only the last is minified.
  auto r = out_of({"a.js", "b.js"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("b=2"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("a=1"), std::string::npos) << r.out;
  // An --out without a value counts as not given, so the result goes to standard output.
  r = out_of({"a.js", "--out"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("a=1"), std::string::npos) << r.out;
  for (std::vector<std::string> args : {std::vector<std::string>{"a.js", "--out=min.js"}, {"a.js", "-o", "min.js"}}) {
    // Without this, the file left by the first spelling would let the second pass even if it wrote
    // nothing.
    std::filesystem::remove(t.path / "min.js");
    r = out_of(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(slurp(t.path / "min.js").find("a=1"), std::string::npos);
  }
  r = out_of({});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(normalize_log(r.err), "[Orvane] PID  - TIME   ERROR [Minify] usage: engine minify <file> [--out <file>]\n");
  r = out_of({"missing.js"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(normalize_log(r.err), "[Orvane] PID  - TIME   ERROR [Minify] missing.js: No such file or directory\n");
  // Missing parent folders of the --out path are not created, unlike those of plugin outputs.
  r = out_of({"a.js", "-o", "no/such/dir/min.js"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ERROR [Minify] no/such/dir/min.js: No such file or directory"), std::string::npos) << r.err;
  spit(t.path / "t.ts", "let x: number = 1;\n");
  r = out_of({"t.ts"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ERROR [Minify] t.ts: error: TypeScript is not supported by the Orvane compiler\n"),
            std::string::npos)
      << r.err;
}

// Usage errors, unreadable files and violations all end with exit code 1, so only standard error
// tells them apart. Valid data prints nothing and ends with 0.
TEST(Cli, ValidateSchemaUsageFileErrorsAndVerdicts) {
  TempDir t;
  spit(t.path / "schema.json", R"({"type":"object","properties":{"n":{"type":"number"}}})");
  spit(t.path / "ok.json", R"({"n":1})");
  spit(t.path / "bad.json", R"({"n":"x"})");
  auto r = run_engine({"validate-schema", "schema.json"}, t.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(normalize_log(r.err),
            "[Orvane] PID  - TIME   ERROR [Validate] usage: engine validate-schema <schema.json> <data.json>\n");

  // Both unreadable: only the schema's failure is shown.
  r = run_engine({"validate-schema", "no-schema.json", "no-data.json"}, t.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(normalize_log(r.err),
            "[Orvane] PID  - TIME   ERROR [Validate] no-schema.json: No such file or directory\n");
  // With the schema readable, the failure of the data file comes through.
  r = run_engine({"validate-schema", "schema.json", "no-data.json"}, t.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(normalize_log(r.err), "[Orvane] PID  - TIME   ERROR [Validate] no-data.json: No such file or directory\n");

  r = run_engine({"validate-schema", "schema.json", "ok.json"}, t.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  // Violations are plain lines on standard error, not log lines.
  r = run_engine({"validate-schema", "schema.json", "bad.json"}, t.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find("[Orvane]"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
}

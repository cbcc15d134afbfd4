/*
 * Runs the serve command's argument parser over a table of argument lists and compares either the
 * exact error text or every option. Arguments are read from left to right, a later value replaces
 * an earlier one, and the first bad value ends the parse. An option takes the next word as its
 * value even if it looks like an option, hence "invalid port: --dir".
 */
#include <gtest/gtest.h>

#include "src/core/serve_options.h"

using namespace engine;

TEST(ServeOptions, Table) {
  using A = std::vector<std::string>;
  struct Case {
    A args;
    const char* error;  // nullptr: parses
    // The defaults mean "not given", so a row that leaves a field out also checks that the parser
    // did not set it.
    std::optional<std::uint16_t> port = {};
    std::optional<std::string> dir = {};
    std::optional<std::string> host = {};
    // Two separate flags: "--reload --no-reload" sets both, and the parser does not choose between
    // them.
    bool on = false, off = false;
  } cases[] = {
      {{}, nullptr},
      {{"--port", "8080", "--port", "9090"}, nullptr, 9090},
      {{"--port=+80"}, nullptr, 80},
      {{"--port=00080"}, nullptr, 80},
      {{"--port", "65536"}, "invalid port: 65536"},
      {{"--port", "-1"}, "invalid port: -1"},
      {{"--port="}, "invalid port: "},
      {{"--port", "--dir"}, "invalid port: --dir"},
      {{"--port"}, "--port needs a value"},
      {{"--dir"}, "--dir needs a value"},
      {{"--host"}, "--host needs a value"},
      {{"--host", "localhost"}, "invalid --host address: localhost (use an IP such as 0.0.0.0 or 127.0.0.1)"},
      {{"--host", "[::1]"}, "invalid --host address: [::1] (use an IP such as 0.0.0.0 or 127.0.0.1)"},
      {{"--host=fe80::1%eth0"}, "invalid --host address: fe80::1%eth0 (use an IP such as 0.0.0.0 or 127.0.0.1)"},
      {{"--host", "::"}, nullptr, {}, {}, "::"},
      {{"--host=0.0.0.0"}, nullptr, {}, {}, "0.0.0.0"},
      {{"--reload", "--no-reload"}, nullptr, {}, {}, {}, true, true},
      {{"--watch"}, nullptr, {}, {}, {}, true, false},
      {{"--no-hot-reload"}, nullptr, {}, {}, {}, false, true},
      {{"--dir="}, nullptr, {}, ""},
      {{"--dir", "a", "--dir=b"}, nullptr, {}, "b"},
      {{"--verbose", "8080", "--port", "1"}, nullptr, 1},  // unknown words are skipped alone
      {{"--PORT", "1"}, nullptr},
      {{"--port", "1", "--port", "x"}, "invalid port: x"},  // the first failure ends the walk
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    auto r = parse_serve_options(c.args);
    if (c.error) {
      ASSERT_FALSE(r) << label;
      EXPECT_EQ(r.error(), c.error) << label;
      // A failed result holds no options, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(r) << label << r.error();
    EXPECT_EQ(r->port, c.port) << label;
    EXPECT_EQ(r->dir, c.dir) << label;
    EXPECT_EQ(r->host, c.host) << label;
    EXPECT_EQ(r->reload_on, c.on) << label;
    EXPECT_EQ(r->reload_off, c.off) << label;
  }
}

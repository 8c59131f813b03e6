/*
 * Checks the command-line parser inside the test process: number and size texts through tables,
 * and CommandLine through a small made-up program. parseAndPrint feeds an argument list to the
 * parser and prints what the callback and the operand list receive; parsed captures that text, so
 * one string comparison covers ids, values and order. Parses that should end the program run
 * parseAndPrint in a child process through EXPECT_EXIT, which checks the exit status and what was
 * written on stderr.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/version.h"

namespace marshook::cli {
namespace {

TEST(OptionValueTest, WholeNumbersAndSizes) {
  struct Number {
    const char* text;
    bool ok;
    int64_t value;
  };
  const Number numbers[] = {
      {"0", true, 0},      {"70", true, 70},   {"1000", true, 1000}, {"1001", false, 0}, {"", false, 0},
      {"-1", false, 0},    {"+5", false, 0},   {" 5", false, 0},     {"5 ", false, 0},   {"5x", false, 0},
      {"0x10", false, 0},  {"99999999999999999999", false, 0},
  };
  for (const Number& n : numbers) {
    // -7 lies outside the range 0 to 1000 asked for, so no accepted text could leave it there and
    // a stray write on refusal shows.
    int64_t value = -7;
    EXPECT_EQ(parseInteger(n.text, 0, 1000, value), n.ok) << "'" << n.text << "'";
    EXPECT_EQ(value, n.ok ? n.value : -7) << "'" << n.text << "'";  // untouched when refused
  }
  struct Sizes {
    const char* text;
    bool ok;
    int width, height;
  };
  // 16384 is the limit passed to parseSize, so "16384x2" sits on it and "16385x2" is one past.
  const Sizes sizes[] = {
      {"960x720", true, 960, 720}, {"1x1", true, 1, 1},     {"16384x2", true, 16384, 2},
      {"16385x2", false, 0, 0},    {"0x720", false, 0, 0},  {"960", false, 0, 0},
      {"960x", false, 0, 0},       {"x720", false, 0, 0},   {"960X720", false, 0, 0},
      {"960x720x1", false, 0, 0},  {"-960x720", false, 0, 0},
  };
  for (const Sizes& c : sizes) {
    Size size;
    EXPECT_EQ(parseSize(c.text, 16384, size), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::vector<int>({size.width, size.height}), std::vector<int>({c.width, c.height})) << c.text;
    }
  }
}

// The expected strings below hold these ids as numbers, 0 for --data up to 4 for --view, so a
// change of order changes them.
enum { kData, kFast, kCount, kVerbose, kView };

// Parses `args` as a small program would; prints what it was given.
void parseAndPrint(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here on; "prog" is inserted
  // before the loop for that reason.
  for (std::string& a : args) argv.push_back(a.data());
  // The null ends argv as in a real main; the count passed to parse is args.size(), which leaves
  // it out.
  argv.push_back(nullptr);
  const CommandLine line("prog", "usage: prog [--data DIR] [--fast] [--count N] [--verbose] [--view[=M]] [FILE...]\n");
  const auto operands = line.parse(static_cast<int>(args.size()), argv.data(),
                                   {{"data", "DIR", kData}, {"fast", nullptr, kFast}, {"count", "N", kCount},
                                    {"verbose", nullptr, kVerbose}, {"view", "M", kView, true}},
                                   [&](int id, const char* value) {
                                     if (id == kCount) line.integer("count", value, 1, 9);
                                     // A null value prints as nothing, so "1=;" is an option that
                                     // came without one.
                                     std::printf("%d=%s;", id, value != nullptr ? value : "");
                                   });
  // Operands print after parse has returned, so they come last whatever their place: "--fast x
  // --count=3" gives "1=;2=3;[x]".
  for (const auto& operand : operands) std::printf("[%s]", operand.c_str());
}

std::string parsed(std::vector<std::string> args) {
  ::testing::internal::CaptureStdout();
  parseAndPrint(std::move(args));
  return ::testing::internal::GetCapturedStdout();
}

TEST(CommandLineTest, OptionsValuesAndOperandsInOrder) {
  EXPECT_EQ(parsed({"--data", "d", "--fast", "x", "--count=3"}), "0=d;1=;2=3;[x]");
  EXPECT_EQ(parsed({"--data=-odd"}), "0=-odd;");       // joined by '=', a value is a value
  EXPECT_EQ(parsed({"--data", "-", "-"}), "0=-;[-]");   // '-' alone: standard input or output
  EXPECT_EQ(parsed({"--fa"}), "1=;");                   // a unique abbreviation
  EXPECT_EQ(parsed({"--", "--fast", "-x"}), "[--fast][-x]");
  // An optional value only joined by '='; the next argument stays an operand.
  EXPECT_EQ(parsed({"--view", "m"}), "4=;[m]");
  EXPECT_EQ(parsed({"--view=m", "--view"}), "4=m;4=;");
  // A second parse in the same process starts afresh.
  EXPECT_EQ(parsed({"--fast"}), "1=;");
}

TEST(CommandLineTest, HelpAndVersionEndTheProgramWithStatus0) {
  // Wherever they stand, and whatever stands after them.
  EXPECT_EXIT(parseAndPrint({"--data", "d", "--help", "--bogus"}), ::testing::ExitedWithCode(kExitOk), "^$");
  EXPECT_EXIT(parseAndPrint({"-h"}), ::testing::ExitedWithCode(kExitOk), "^$");
  EXPECT_EXIT(parseAndPrint({"--version", "--count", "0"}), ::testing::ExitedWithCode(kExitOk), "^$");
  const std::string line = versionLine("prog");
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(line.rfind(std::string("prog (marshook) ") + version(), 0), 0u) << line;
  EXPECT_EQ(versionLine("marshook").rfind(std::string("marshook ") + version(), 0), 0u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_STREQ(version(), "1.0.0");
}

TEST(CommandLineTest, EveryMistakeIsOneLineNamingTheOptionAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* message;  // the whole line, as a regular expression
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=3"}, "unknown option '--bogus'"},
      {{"-q"}, "unknown option '-q'"},
      {{"--data"}, "option '--data' needs a value"},
      {{"--data", "--fast"}, "option '--data' needs a value \\(found option '--fast'\\)"},
      {{"--data", "-x"}, "option '--data' needs a value \\(found option '-x'\\)"},
      {{"--data="}, "option '--data' needs a value"},
      {{"--fast=1"}, "option '--fast' takes no value"},
      {{"--ver"}, "ambiguous option '--ver'"},  // --verbose or --version
      {{"--view="}, "option '--view' needs a value"},
      {{"--count", "10"}, "--count expects a whole number from 1 to 9, not '10'"},
      {{"--count", "two"}, "--count expects a whole number from 1 to 9, not 'two'"},
      {{"x", "-"}, ""},  // operands are no mistake: exit 0 below
  };
  for (const Case& c : cases) {
    // An empty message marks a row that must parse. The parse then returns, and the explicit exit
    // gives EXPECT_EXIT an end to observe.
    if (*c.message == '\0') {
      EXPECT_EXIT({ parseAndPrint(c.args); std::exit(0); }, ::testing::ExitedWithCode(0), "");
      continue;
    }
    // The message may be part of the line, but [^\n]* on both sides lets no second line in.
    // Messages are regular expressions, hence the escaped brackets in the table.
    const std::string line = std::string("^prog: [^\n]*") + c.message + "[^\n]* \\(see prog --help\\)\n$";
    EXPECT_EXIT(parseAndPrint(c.args), ::testing::ExitedWithCode(kExitUsage), line) << c.args.front();
  }
}

}  // namespace
}  // namespace marshook::cli

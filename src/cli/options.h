#pragma once

// The command line of every marshook program, the GNU way (getopt_long):
// --help and --version print to standard output and exit 0; an unknown
// option, a missing or bad value print one line naming the option on
// standard error and exit 2. An argument that starts with '-' is an option,
// also where a value was expected, except '-' itself (standard input or
// output), so that `--data --help` is refused rather than read as a folder.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace marshook::cli {

struct Option {
  const char* name;       // without the leading "--"
  const char* valueName;  // null: a switch without a value
  int id;                 // handed to the handler; 0 or more
  // The value may be left out; given, it is joined by '=' (--view=MODEL),
  // as GNU's optional values are. The handler gets null without one.
  bool valueOptional = false;
};

struct Size {
  int width = 0;
  int height = 0;
};

class CommandLine {
 public:
  // `help` is the whole --help text; --version prints versionLine(program).
  CommandLine(const char* program, std::string help);

  // Calls `handle` for each option in command-line order (value null for a
  // switch) and returns the other arguments. Handles --help, -h and
  // --version itself.
  std::vector<std::string> parse(int argc, char** argv, std::initializer_list<Option> options,
                                 const std::function<void(int id, const char* value)>& handle) const;

  // One line "PROGRAM: MESSAGE (see --help)" on stderr, then exit 2.
  [[noreturn]] void fail(const std::string& message) const;

  // The value of `option` as a whole number from low to high, or fail().
  int64_t integer(const char* option, const char* text, int64_t low, int64_t high) const;
  // --threads: a whole number from 1 to high, or "auto" for 0, or fail().
  int32_t threads(const char* text, int32_t high) const;
  // WIDTHxHEIGHT, each from 1 to maxSide, or fail().
  Size size(const char* option, const char* text, int maxSide) const;

  const char* program() const { return program_; }

 private:
  const char* program_;
  std::string help_;
};

// The parsers behind integer() and size(), for tests and for callers that
// report errors their own way. Decimal only; no sign, spaces or suffix.
bool parseInteger(const char* text, int64_t low, int64_t high, int64_t& value);
bool parseSize(const char* text, int maxSide, Size& size);

}  // namespace marshook::cli

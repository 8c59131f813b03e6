#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "cli/exit_status.h"
#include "cli/version.h"
#include "platform/regular_file.h"

namespace marshook::cli {
namespace {

// getopt_long's own codes (1 for an operand, '?', ':', 'h') stay clear of
// the options' ids, which are handed back shifted by this much.
constexpr int kIdBase = 1000;
constexpr int kHelpId = -1;
constexpr int kVersionId = -2;

// "--name" of an argument as typed, without any "=value".
std::string optionNameOf(const char* argument) {
  std::string name = argument;
  if (const size_t equals = name.find('='); equals != std::string::npos) name.resize(equals);
  return name;
}

}  // namespace

bool parseInteger(const char* text, int64_t low, int64_t high, int64_t& value) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  const char* end = text + std::strlen(text);
  int64_t parsed = 0;
  const auto [stop, error] = std::from_chars(text, end, parsed);
  if (error != std::errc() || stop != end || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool parseSize(const char* text, int maxSide, Size& size) {
  if (text == nullptr) return false;
  const char* cross = std::strchr(text, 'x');
  if (cross == nullptr) return false;
  const std::string width(text, cross);
  int64_t w = 0, h = 0;
  if (!parseInteger(width.c_str(), 1, maxSide, w) || !parseInteger(cross + 1, 1, maxSide, h)) return false;
  size = {static_cast<int>(w), static_cast<int>(h)};
  return true;
}

CommandLine::CommandLine(const char* program, std::string help) : program_(program), help_(std::move(help)) {}

void CommandLine::fail(const std::string& message) const {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s (see %s --help)\n", program_, message.c_str(), program_);
  std::exit(kExitUsage);
}

int64_t CommandLine::integer(const char* option, const char* text, int64_t low, int64_t high) const {
  int64_t value = 0;
  if (!parseInteger(text, low, high, value)) {
    fail(std::string("--") + option + " expects a whole number from " + std::to_string(low) + " to " +
         std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

int32_t CommandLine::threads(const char* text, int32_t high) const {
  if (std::string(text) == "auto") return 0;
  int64_t value = 0;
  if (!parseInteger(text, 1, high, value)) {
    fail("--threads expects auto or a whole number from 1 to " + std::to_string(high) + ", not '" +
         text + "'");
  }
  return static_cast<int32_t>(value);
}

Size CommandLine::size(const char* option, const char* text, int maxSide) const {
  Size size;
  if (!parseSize(text, maxSide, size)) {
    fail(std::string("--") + option + " expects WIDTHxHEIGHT, each from 1 to " + std::to_string(maxSide) +
         ", not '" + text + "'");
  }
  return size;
}

std::vector<std::string> CommandLine::parse(int argc, char** argv, std::initializer_list<Option> options,
                                            const std::function<void(int id, const char* value)>& handle) const {
  // Every program parses its command line first: the earliest moment to
  // make sure no output of its own opens as descriptor 0, 1 or 2.
  platform::claimStandardDescriptors();
  // A reader that has gone is an error each program reports in one line
  // (finishStandardOutput, the outputs' own messages), not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<option> table;
  for (const Option& o : options) {
    const int has = o.valueName == nullptr ? no_argument : o.valueOptional ? optional_argument : required_argument;
    table.push_back({o.name, has, nullptr, kIdBase + o.id});
  }
  table.push_back({"help", no_argument, nullptr, kIdBase + kHelpId});
  table.push_back({"version", no_argument, nullptr, kIdBase + kVersionId});
  table.push_back({nullptr, 0, nullptr, 0});

  // Our own messages, one line each, instead of getopt's.
  opterr = 0;
  optind = 0;  // 0, not 1: a full reset of GNU getopt, for a second parse in one process
  std::vector<std::string> operands;
  for (;;) {
    int index = -1;
    const int previous = optind == 0 ? 1 : optind;
    const int got = getopt_long(argc, argv, "-:h", table.data(), &index);
    if (got == -1) break;
    if (got == 1) {  // an operand, in its place among the options
      operands.emplace_back(optarg);
      continue;
    }
    const char* typed = previous < argc ? argv[previous] : "";
    if (got == '?') {
      const std::string name = optionNameOf(typed);
      if (optopt >= kIdBase + kVersionId) fail("option '" + name + "' takes no value");
      if (optopt != 0 && optopt != '?') fail(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
      // getopt_long takes unique abbreviations; say which names clash
      // (--help and --version among them).
      int matches = 0;
      for (const option& o : table) {
        matches += o.name != nullptr && name.size() > 2 && std::strncmp(o.name, name.c_str() + 2, name.size() - 2) == 0;
      }
      fail((matches > 1 ? "ambiguous option '" : "unknown option '") + name + "'");
    }
    if (got == ':') fail("option '" + optionNameOf(typed) + "' needs a value");
    if (got == 'h' || got == kIdBase + kHelpId) {
      std::fputs(help_.c_str(), stdout);
      std::exit(kExitOk);
    }
    if (got == kIdBase + kVersionId) {
      std::printf("%s\n", versionLine(program_).c_str());
      std::exit(kExitOk);
    }
    const Option* chosen = nullptr;
    for (const Option& o : options) {
      if (kIdBase + o.id == got) chosen = &o;
    }
    if (chosen == nullptr) continue;
    if (chosen->valueName != nullptr && optarg != nullptr) {
      // A value in the next argument that looks like an option is one:
      // the value was left out.
      const bool separate = optarg == argv[optind - 1] && std::strchr(typed, '=') == nullptr;
      if (separate && optarg[0] == '-' && optarg[1] != '\0') {
        fail(std::string("option '--") + chosen->name + "' needs a value (found option '" + optarg + "')");
      }
      if (optarg[0] == '\0') fail(std::string("option '--") + chosen->name + "' needs a value");
    }
    handle(chosen->id, chosen->valueName != nullptr ? optarg : nullptr);  // null: an optional value left out
  }
  // After "--" the rest are operands, whatever they look like.
  for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);
  return operands;
}

}  // namespace marshook::cli

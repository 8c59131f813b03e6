#include "model/model_reader.h"

#include <cstdio>

#include "platform/platform.h"

namespace marshook {
namespace {

// The white space of "%d" and "%s" in the C locale.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A word from the file as an error line shows it: at most this many
// characters, control and non-ASCII bytes escaped, so the line stays one
// readable line whatever the file holds.
constexpr size_t kShownChars = 40;

std::string shown(std::string_view word) {
  std::string out;
  for (size_t i = 0; i < word.size() && i < kShownChars; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (word.size() > kShownChars) out += "...";
  return out;
}

}  // namespace

bool ModelReader::skipSpace() {
  while (place_ < text_.size() && isSpace(text_[place_])) {
    if (text_[place_] == '\n') ++line_;
    ++place_;
  }
  if (place_ < text_.size()) return true;
  ranOut_ = true;
  return false;
}

int ModelReader::lineAtEnd() const {
  // A final line end closes the last line rather than opening a new one.
  const bool closed = !text_.empty() && text_.back() == '\n';
  return closed && line_ > 1 ? line_ - 1 : line_;
}

std::string ModelReader::describeNext() const {
  if (place_ >= text_.size()) return "the end of the file";
  size_t end = place_;
  while (end < text_.size() && !isSpace(text_[end])) ++end;
  return "\"" + shown(text_.substr(place_, end - place_)) + "\"";
}

void ModelReader::report(int line, const std::string& message) const {
  if (quiet_) return;
  platform::beginErrorLine();
  std::fprintf(stderr, "%s:%d: %s\n", fileName_, line, message.c_str());
}

void ModelReader::reportAtLastToken(const std::string& message) const {
  report(lastTokenLine_, message);
}

void ModelReader::restart() {
  ranOut_ = false;
  place_ = 0;
  line_ = 1;
  lastTokenLine_ = 1;
}

bool ModelReader::skipLabel() {
  if (!skipSpace()) {
    report(lineAtEnd(), "expected a label word, found the end of the file");
    return false;
  }
  lastTokenLine_ = line_;
  // The word is thrown away unseen, so no length limit is needed.
  while (place_ < text_.size() && !isSpace(text_[place_])) ++place_;
  return true;
}

bool ModelReader::readInteger(const char* what, int32_t& value, int64_t low, int64_t high) {
  if (!skipSpace()) {
    report(lineAtEnd(), std::string("expected ") + what + ", found the end of the file");
    return false;
  }
  lastTokenLine_ = line_;
  size_t end = place_;
  const bool negative = text_[end] == '-';
  if (text_[end] == '-' || text_[end] == '+') ++end;
  if (end == text_.size()) ranOut_ = true;  // a sign, and the digits may follow
  if (end == text_.size() || !isDigit(text_[end])) {
    report(line_, std::string("expected ") + what + ", found " + describeNext());
    return false;
  }
  // Past 2^31 the value is out of range whatever follows, so it stops
  // growing there: any number of digits is read without overflow.
  constexpr int64_t kCap = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; end < text_.size() && isDigit(text_[end]); ++end) {
    if (magnitude <= kCap) magnitude = magnitude * 10 + (text_[end] - '0');
  }
  const int64_t number = negative ? -magnitude : magnitude;
  // Out of range stays out of range with more digits; in range, the
  // digits may go on past the text's end.
  if (quiet_ && end == text_.size() && number >= low && number <= high) {
    ranOut_ = true;
    return false;
  }
  if (number < low || number > high) {
    report(line_, std::string("expected ") + what + " from " + std::to_string(low) + " to " +
                      std::to_string(high) + ", found " +
                      shown(text_.substr(place_, end - place_)));
    return false;
  }
  place_ = end;
  value = static_cast<int32_t>(number);
  return true;
}

}  // namespace marshook

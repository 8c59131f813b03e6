#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marshook {

// The tokens of one .3d1 file, held in memory: label words and "%d"-style
// integers separated by white space. Every read that fails writes one line
// on stderr, "file:line: expected ..., found ...", and returns false; the
// caller then stops reading.
class ModelReader {
 public:
  static constexpr int64_t kIntMin = INT32_MIN;
  static constexpr int64_t kIntMax = INT32_MAX;

  ModelReader(const char* fileName, std::string_view text) : fileName_(fileName), text_(text) {}

  // Skips a label word: the next run of characters other than white space,
  // whatever its length.
  bool skipLabel();

  // Reads an integer as "%d" reads it: white space, an optional sign, one
  // or more decimal digits. As with "%d", the digits end the integer and
  // whatever follows them is the start of the next token ("0:" is 0, then
  // the label ":"). `what` names the integer in the error line ("a vertex
  // count"); a value outside low..high is an error too.
  bool readInteger(const char* what, int32_t& value, int64_t low = kIntMin, int64_t high = kIntMax);

  // One error line for the token read last, e.g. "expected a corner index
  // from 0 to 63, found 64".
  void reportAtLastToken(const std::string& message) const;

  // Back to the first token, to read the same file a second time.
  void restart();

  // For text that may be only the start of the file: with `quiet`, errors
  // are not reported, and ranOut() tells whether reading failed for want
  // of more text (the end was reached with every token so far good) rather
  // than at a token that is wrong whatever follows.
  void setQuiet(bool quiet) { quiet_ = quiet; }
  bool ranOut() const { return ranOut_; }

 private:
  // Skips white space, counting line ends; false at the end of the text.
  bool skipSpace();
  // The text at the current place for an error line: the next word, quoted
  // and shortened, or "the end of the file".
  std::string describeNext() const;
  void report(int line, const std::string& message) const;
  int lineAtEnd() const;

  const char* fileName_;
  std::string_view text_;
  size_t place_ = 0;
  int line_ = 1;           // of `place_`
  int lastTokenLine_ = 1;  // where the token read last began
  bool quiet_ = false;
  bool ranOut_ = false;
};

}  // namespace marshook

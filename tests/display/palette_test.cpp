/*
 * Checks how 8-bit palettes become 6-bit DAC components, whether they come from a table in memory,
 * a binary file or a text file. Each test prepares an input, passes it to the display and reads
 * the colours back from the DAC; the text tests also read the display's own palette array. State
 * carries over from one case to the next within a test, so the text tests clear the array before
 * each case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/platform.h"
#include "support/headless_display.h"

namespace marshook {
namespace {

using PaletteTest = testing::HeadlessDisplayTest;

const uint8_t* colour(int c) { return platform::dac().colours()[c]; }

// Values count up from first and wrap past 255: with first 10, byte 245 is 255 and byte 246 is 0.
std::string binaryPalette(size_t size, uint8_t first) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i);
  return bytes;
}

TEST_F(PaletteTest, SetPaletteShiftsToSixBitsInPlace) {
  uint8_t table[768] = {};
  table[0] = 255, table[1] = 4, table[2] = 3;
  // Index 765 is 255 * 3, the first component of the last colour, so the pass must reach the end
  // of the table.
  table[765] = 128;
  display->setPalette(table);
  EXPECT_EQ(colour(0)[0], 63);
  EXPECT_EQ(colour(0)[1], 1);
  EXPECT_EQ(colour(0)[2], 0);
  EXPECT_EQ(colour(255)[0], 32);
  EXPECT_EQ(table[0], 63);
  display->setPalette(table);  // a second pass shifts again
  EXPECT_EQ(table[0], 15);
  EXPECT_EQ(colour(0)[0], 15);
}

TEST_F(PaletteTest, BinaryFileUsesItsFirst768Bytes) {
  struct Case {
    size_t size;
    const char* what;
  };
  // The shorter file follows the longer one, so the DAC still holds nonzero values past byte 99;
  // the zeros expected there must be stored by this load.
  for (const Case& c : {Case{768, "exact"}, Case{1000, "longer"}, Case{100, "shorter"}}) {
    const std::string path = testing::writeScratchFile("p.pal", binaryPalette(c.size, 10));
    display->loadPalette(path.c_str());
    for (int i = 0; i < 768; ++i) {
      // The cast wraps before the shift: byte 250 is 260, kept as 4, and 4 >> 2 gives 1.
      const uint8_t expected = i < static_cast<int>(c.size) ? uint8_t(10 + i) >> 2 : 0;
      ASSERT_EQ(colour(i / 3)[i % 3], expected) << c.what << " byte " << i;
    }
  }
}

TEST_F(PaletteTest, UnopenableFileKeepsTheColoursAndSaysSo) {
  uint8_t before[256][3];
  std::memcpy(before, platform::dac().colours(), sizeof before);
  display->loadPalette("no-such-palette.pal");
  EXPECT_EQ(std::memcmp(before, platform::dac().colours(), sizeof before), 0);
  EXPECT_EQ(consoleText(), "ROZI mode ..............PalData ...load error !!!!!!!!!!!!");
}

TEST_F(PaletteTest, TextPaletteReading) {
  struct Case {
    const char* text;
    std::vector<uint8_t> stored;  // the first components, as 8-bit values before the shift
  };
  const Case cases[] = {
      {"255 0 0\n", {255, 0, 0}},
      {"255 0 0", {255, 0}},         // the last number needs white space after it
      {" 255 7\t", {0, 255, 7}},     // leading white space stores a 0
      {"300 1\r\n\v\f2 ", {44, 1, 2}},  // modulo 256; any run of white space
      {"1x 3 ", {uint8_t(10 + 'x' - 48), 3}},  // other characters enter as digits
  };
  for (const Case& c : cases) {
    // Without this, the check behind the last stored component would meet values left by the
    // previous case.
    std::memset(display->palette, 0, sizeof display->palette);
    const std::string path = testing::writeScratchFile("p.txt", c.text);
    display->loadTextPalette(path.c_str());
    for (size_t i = 0; i < c.stored.size(); ++i) {
      EXPECT_EQ(display->palette[i], c.stored[i] >> 2) << '"' << c.text << "\" component " << i;
      EXPECT_EQ(colour(i / 3)[i % 3], c.stored[i] >> 2) << '"' << c.text << '"';
    }
    EXPECT_EQ(display->palette[c.stored.size()], 0) << c.text;
  }
}

TEST_F(PaletteTest, TextPaletteKeepsAtMost768NumbersAndIgnoresAMissingFile) {
  std::string full;
  for (int i = 0; i < 768; ++i) full += "200 ";
  struct Case {
    std::string text;
    bool saysMore;  // the line about numbers past the 768th
  };
  const Case cases[] = {
      {full, false},
      {full + " \n\t", false},     // white space after the last number is no number
      {full + "100", false},        // nor a 769th without white space after it
      {full + "100 ", true},
      {full + "100 1 2 3 4 x", true},
  };
  for (const Case& c : cases) {
    std::memset(display->palette, 0, sizeof display->palette);
    const std::string path = testing::writeScratchFile("long.txt", c.text);
    ::testing::internal::CaptureStderr();
    display->loadTextPalette(path.c_str());
    const std::string more =
        path + ": text palette holds more than 768 numbers; only the first 768 are used\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.saysMore ? more : "")
        << c.text.substr(full.size());
    // 200 >> 2 is 50; a surplus 100 that wrapped round to the start would show as 25.
    for (int i = 0; i < 768; ++i) ASSERT_EQ(display->palette[i], 200 >> 2) << i;
    EXPECT_EQ(colour(255)[2], 200 >> 2);
  }

  // The 9 is a marker: another shift would make it 2, and sending the array to the DAC would
  // replace the 50 left by the last case.
  display->palette[0] = 9;
  display->loadTextPalette("no-such-palette.txt");
  EXPECT_EQ(display->palette[0], 9);
  EXPECT_EQ(colour(0)[0], 200 >> 2);
}

}  // namespace
}  // namespace marshook

// marshook-record --still against frames drawn by the passes themselves.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/frame_cycle.h"
#include "display/display.h"
#include "display/surface.h"
#include "geometry/flat_pass.h"
#include "geometry/smooth_pass.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "view/depth_view.h"
#include "view/frame_views.h"

namespace marshook {
namespace {

struct Picture {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> rgb;
};

Picture readPng(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) picture.rgb.clear();
  return picture;
}

struct Case {
  const char* still;
  const char* shading;  // null: not given (Gouraud)
  bool depth;
  int32_t polar, azimuth, distance;
};

std::string run(const std::string& arguments) {
  const std::string command = std::string("'") + MARSHOOK_RECORD + "' --data '" MARSHOOK_DATA_DIR "' " + arguments +
                              " >/dev/null 2>&1";
  return std::to_string(std::system(command.c_str()));
}

class StillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("marshook_still_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    start_ = std::filesystem::current_path();
    std::filesystem::current_path(MARSHOOK_DATA_DIR);
    console_ = std::tmpfile();
    platform::setConsole(console_);
  }
  void TearDown() override {
    platform::setConsole(nullptr);
    if (console_ != nullptr) std::fclose(console_);
    std::filesystem::current_path(start_);
    std::filesystem::remove_all(folder_);
  }

  // The frame as the passes draw it, in the colours of the shading's palette
  // (or the depth view's greys), widened as every output widens them.
  std::vector<uint8_t> reference(const Case& c, const char* shading) {
    platform::HeadlessBackend backend;
    std::vector<uint8_t> rgb;
    backend.onPresent([&](const uint8_t* frame, const platform::Dac& dac, int64_t) {
      for (int i = 0; i < kFrameBytes; ++i) {
        for (int k = 0; k < 3; ++k) rgb.push_back(platform::widenComponent(dac.colours()[frame[i]][k]));
      }
    });
    platform::setBackend(&backend);
    display = new Display;
    const std::string name = shading == nullptr ? "gouraud" : shading;
    const Camera camera{100};
    Model model("tour.3d1");
    const Vec3 origin{0, 0, 0};
    if (name == "flat") {
      display->loadPalette("gray256.pal");
      flatObjectPass(camera, c.distance, c.polar, c.azimuth, origin, model, {0, 300, 0}, 2);
    } else if (name == "gouraud") {
      display->loadPalette("blueg.pal");
      smoothObjectPass(camera, c.distance, c.polar, c.azimuth, origin, model, {0, 200, 0}, kShadingGouraud);
    } else {
      display->loadPalette("bluep.pal");
      smoothObjectPass(camera, c.distance, c.polar, c.azimuth, origin, model, {0, 20, 0}, kShadingNormal);
    }
    if (c.depth) {
      uint8_t greys[kPaletteBytes];
      view::depthPalette(greys);
      display->setPalette(greys);
      view::depthPicture(zBuffer, backBuffer);
    }
    endFrame();
    delete display;
    display = nullptr;
    platform::setBackend(nullptr);
    return rgb;
  }

  std::filesystem::path folder_, start_;
  std::FILE* console_ = nullptr;
};

TEST_F(StillTest, EachStillIsTheFrameThePassesDraw) {
  const Case cases[] = {
      {"67,-61", nullptr, false, 67, -61, 400},
      {"67,-61,400", "gouraud", false, 67, -61, 400},
      {"0,0", "flat", false, 0, 0, 400},
      {"40,20,300", "flat", false, 40, 20, 300},
      {"-300,1000,1140", "normal", false, -300, 1000, 1140},
      {"128,64,250", "normal", false, 128, 64, 250},
      {"40,20,300", "normal", true, 40, 20, 300},
      {"90,-30", "flat", true, 90, -30, 400},
      // Nearer than tour.3d1 allows (radius 159): drawn at 159 + 20.
      {"64,0,10", "gouraud", false, 64, 0, 179},
  };
  for (const Case& c : cases) {
    const std::string out = (folder_ / "still.png").string();
    // = keeps a value that starts with a minus sign from being read as an option.
    std::string arguments = std::string("--still=") + c.still + " --output '" + out + "'";
    if (c.shading != nullptr) arguments += std::string(" --shading ") + c.shading;
    if (c.depth) arguments += " --depth";
    ASSERT_EQ(run(arguments), "0") << arguments;
    const Picture picture = readPng(out);
    EXPECT_EQ(picture.width, kScreenWidth) << arguments;
    EXPECT_EQ(picture.height, kScreenHeight) << arguments;
    EXPECT_TRUE(picture.indexed) << arguments;
    EXPECT_TRUE(picture.rgb == reference(c, c.shading)) << arguments;
    std::filesystem::remove(out);
  }
}

TEST_F(StillTest, OnStandardOutputTheStillIsTheSamePng) {
  const std::string file = (folder_ / "file.png").string(), piped = (folder_ / "piped.png").string();
  ASSERT_EQ(run("--still 30,40 --shading flat --output '" + file + "'"), "0");
  // The console message goes to stderr then, or it would be in the picture.
  const std::string command = std::string("'") + MARSHOOK_RECORD + "' --data '" MARSHOOK_DATA_DIR
                              "' --still 30,40 --shading flat --output - >'" + piped + "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Picture a = readPng(file), b = readPng(piped);
  EXPECT_EQ(b.width, kScreenWidth);
  EXPECT_FALSE(a.rgb.empty());
  EXPECT_TRUE(a.rgb == b.rgb);
}

TEST_F(StillTest, BadRequestsWriteNothing) {
  const std::string out = (folder_ / "still.png").string();
  struct Case {
    std::string arguments;
    int status;
  };
  const Case cases[] = {
      {"--still 1 --output '" + out + "'", 2},
      {"--still 1,2,3,4 --output '" + out + "'", 2},
      {"--still 1,,2 --output '" + out + "'", 2},
      {"--still 1,2, --output '" + out + "'", 2},
      {"--still 1,99999999999 --output '" + out + "'", 2},
      {"--still 1,2 --shading phong --output '" + out + "'", 2},
      {"--still 1,2", 2},
      {"--still 1,2 --png '" + folder_.string() + "' --output '" + out + "'", 2},
      {"--still 1,2 --scale 2 --output '" + out + "'", 2},
      {"--still 1,2 --key-after 3 --output '" + out + "'", 2},
      {"--depth --output '" + out + "'", 2},
      {"--edges --output '" + out + "'", 2},
      {"--still 1,2 --depth --overdraw --output '" + out + "'", 2},
      {"--still 1,2 --upto -1 --output '" + out + "'", 2},
      {"--still 1,2 --upto many --output '" + out + "'", 2},
      {"--still 1,2 --output '" + (folder_ / "missing" / "still.png").string() + "'", 1},
  };
  for (const Case& c : cases) {
    const int status = std::system(("'" MARSHOOK_RECORD "' --data '" MARSHOOK_DATA_DIR "' " + c.arguments +
                                    " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.arguments;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_)) << "no partial file left behind";
}

// As a run does: the picture of what did load, status 3, and the summary
// says how many files did not.
struct Ran {
  int status = -1;
  std::string messages;
};

// The recorder with `arguments` after --data DATA, its stderr kept.
Ran runWithData(const std::string& data, const std::string& arguments, const std::filesystem::path& log) {
  const std::string command = std::string("'") + MARSHOOK_RECORD + "' --data '" + data + "' " + arguments +
                              " >/dev/null 2>'" + log.string() + "'";
  Ran ran;
  const int status = std::system(command.c_str());
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::FILE* file = std::fopen(log.c_str(), "r");
  if (file != nullptr) {
    ran.messages.resize(4096);
    ran.messages.resize(std::fread(ran.messages.data(), 1, ran.messages.size(), file));
    std::fclose(file);
  }
  return ran;
}

// Nothing to show is an error with no picture; a palette that did not load
// still gives the still, with status 3 and a word in the summary. A
// thumbnail is never written in colours that did not load.
TEST_F(StillTest, AModelThatCannotBeReadWritesNothingAndAMissingPaletteSaysSo) {
  const std::filesystem::path partial = folder_ / "partial";
  std::filesystem::create_directories(partial);
  for (const char* name : {"tour.3d1", "gray256.pal", "blueg.pal"}) {
    std::filesystem::copy_file(std::filesystem::path(MARSHOOK_DATA_DIR) / name, partial / name);
  }
  std::FILE* junk = std::fopen((folder_ / "junk.3d1").c_str(), "w");
  ASSERT_NE(junk, nullptr);
  std::fputs("junk\n", junk);
  std::fclose(junk);
  struct Case {
    const char* what;
    std::string data, arguments;
    int status;
    bool written;
    std::string said;
  };
  const std::string out = (folder_ / "still.png").string();
  const Case cases[] = {
      {"a missing model", MARSHOOK_DATA_DIR, "--still 1,2 --model '" + (folder_ / "missing.3d1").string() + "'", 1,
       false, "cannot open model file"},
      {"a damaged model", MARSHOOK_DATA_DIR, "--still 1,2 --model '" + (folder_ / "junk.3d1").string() + "'", 1,
       false, "expected the object count"},
      {"no tour.3d1 in the data", (folder_ / "empty").string(), "--still 1,2", 1, false, "tour.3d1: cannot open"},
      {"a missing palette", partial.string(), "--still 1,2", 3, true, "-> " + out + "; 1 file failed to load\n"},
      {"a thumbnail of a damaged model", MARSHOOK_DATA_DIR,
       "--thumbnail 128 --model '" + (folder_ / "junk.3d1").string() + "'", 1, false, "expected the object count"},
      {"a thumbnail without a palette", partial.string(), "--thumbnail 128", 1, false,
       "not written: a palette could not be read"},
  };
  std::filesystem::create_directories(folder_ / "empty");
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    const Ran ran = runWithData(c.data, c.arguments + " --output '" + out + "'", folder_ / "still.log");
    EXPECT_EQ(ran.status, c.status) << c.what << "\n" << ran.messages;
    EXPECT_EQ(std::filesystem::exists(out), c.written) << c.what;
    EXPECT_NE(ran.messages.find(c.said), std::string::npos) << c.what << "\n" << ran.messages;
  }
}

// The thumbnail of the demo's model: the asked size at 4:3 and nothing said;
// small ones framed to the model, so that it covers more of the picture
// than in a large one, which shows the whole screen.
TEST_F(StillTest, ThumbnailsAreTheAskedSizeAt4To3AndSmallOnesFramedToTheModel) {
  double covered[2] = {};
  const int sizes[2] = {128, 1024};
  for (int k = 0; k < 2; ++k) {
    const std::string out = (folder_ / ("thumb" + std::to_string(sizes[k]) + ".png")).string();
    const Ran ran = runWithData(MARSHOOK_DATA_DIR, "--thumbnail " + std::to_string(sizes[k]) + " --model '"
                                MARSHOOK_DATA_DIR "/tour.3d1' --output '" + out + "'", folder_ / "thumb.log");
    EXPECT_EQ(ran.status, 0) << ran.messages;
    EXPECT_EQ(ran.messages, "");
    const Picture picture = readPng(out);
    EXPECT_FALSE(picture.indexed);
    EXPECT_EQ(picture.width, sizes[k]);
    EXPECT_EQ(picture.height, sizes[k] * 3 / 4);
    int64_t lit = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) lit += picture.rgb[i] + picture.rgb[i + 1] + picture.rgb[i + 2] > 24;
    covered[k] = static_cast<double>(lit) / (static_cast<double>(picture.width) * picture.height);
  }
  EXPECT_GT(covered[1], 0.1);
  EXPECT_GT(covered[0], 1.5 * covered[1]);
}

// A small scene with known faces, seen straight on from polar 64, azimuth
// 64 at distance 400 (view space is object space moved 400 along -y): a far
// triangle, a nearer one in front of its middle, drawn after it, and a back
// face off to the left.
class StillViewsTest : public StillTest {
 protected:
  void SetUp() override {
    StillTest::SetUp();
    model_ = (folder_ / "scene.3d1").string();
    std::FILE* file = std::fopen(model_.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(
        "1\nscene vertices 9\nfaces 3\npoints\n"
        "0 : -90 0 -60\n1 : 0 0 90\n2 : 90 0 -60\n3 : -40 60 -30\n4 : 0 60 40\n5 : 40 60 -30\n"
        "6 : -190 0 -20\n7 : -150 0 40\n8 : -110 0 -20\n"
        "polygons\n0 : 3 0 0 1 2 0\n1 : 3 0 3 4 5 0\n2 : 3 0 6 8 7 0\n",
        file);
    std::fclose(file);
    // Where the pass puts the corners, and the pixels it writes.
    platform::HeadlessBackend backend;
    platform::setBackend(&backend);
    display = new Display;
    Model model(model_.c_str());
    smoothObjectPass(Camera{100}, 400, 64, 64, {0, 0, 0}, model, {0, 200, 0}, kShadingGouraud);
    for (int v = 0; v < 9; ++v) {
      const Vec3& s = model.objects[0].screenVertices[v];
      corners_[v] = 3 * ((kScreenTop - s.z) * kScreenWidth + (s.x - kScreenLeft));
    }
    for (int i = 0; i < kFrameBytes; ++i) written_.push_back(zBuffer[i] != kDepthReset);
    const Vec3& bottom = model.objects[0].screenVertices[3];
    const Vec3& top = model.objects[0].screenVertices[4];
    nearMiddle_ = 3 * ((kScreenTop - (bottom.z + top.z) / 2) * kScreenWidth + (top.x - kScreenLeft));
    endFrame();
    delete display;
    display = nullptr;
    platform::setBackend(nullptr);
  }

  Picture still(const std::string& views) {
    const std::string out = (folder_ / "view.png").string();
    EXPECT_EQ(run("--still 64,64,400 --model '" + model_ + "' " + views + " --output '" + out + "'"), "0") << views;
    Picture picture = readPng(out);
    std::filesystem::remove(out);
    return picture;
  }

  static bool isColour(const Picture& p, int at, uint8_t r, uint8_t g, uint8_t b) {
    return p.rgb[at] == r && p.rgb[at + 1] == g && p.rgb[at + 2] == b;
  }

  std::string model_;
  int corners_[9] = {};  // offsets into a picture's RGB bytes
  int nearMiddle_ = 0;
  std::vector<bool> written_;
};

TEST_F(StillViewsTest, EdgesBorderTheFacetsAndCulledOutlinesRunThroughTheBackFace) {
  const Picture edges = still("--edges"), culled = still("--culled"), both = still("--edges --culled");
  for (const Picture* p : {&edges, &culled, &both}) {
    ASSERT_EQ(p->width, kScreenWidth);
    EXPECT_FALSE(p->indexed) << "lines in colours the palette lacks";
  }
  // The culled outline runs through the back face's corners, none other.
  for (int v = 0; v < 9; ++v) {
    const bool back = v >= 6;
    EXPECT_EQ(isColour(culled, corners_[v], 255, 0, 255), back) << "vertex " << v;
    if (back) EXPECT_TRUE(isColour(both, corners_[v], 255, 0, 255)) << "vertex " << v;
  }
  // The edges are the borders of the facets drawn: on written pixels only,
  // around both triangles, not across the middle of the near one.
  int64_t green = 0;
  for (int i = 0; i < kFrameBytes; ++i) {
    if (!isColour(edges, 3 * i, 0, 255, 0)) continue;
    ++green;
    EXPECT_TRUE(written_[i]) << "pixel " << i;
  }
  EXPECT_GT(green, 150);
  EXPECT_FALSE(isColour(edges, nearMiddle_, 0, 255, 0));
}

TEST_F(StillViewsTest, OverdrawColoursEachPixelByItsWritesAndStepsShowTheFillOrder) {
  // Through the DAC's six bits, as every picture is widened.
  uint8_t table[kPaletteBytes];
  view::overdrawPalette(table);
  const auto colour = [&](int n, int k) { return platform::widenComponent(static_cast<uint8_t>(table[3 * n + k] >> 2)); };
  const Picture overdraw = still("--overdraw");
  ASSERT_EQ(overdraw.width, kScreenWidth);
  EXPECT_TRUE(overdraw.indexed) << "its own palette holds its colours";
  int64_t counted[view::kOverdrawTop + 1] = {};
  // Above the legend's row.
  for (int i = 0; i < (kScreenHeight - 16) * kScreenWidth; ++i) {
    int n = 0;
    while (n <= view::kOverdrawTop && !isColour(overdraw, 3 * i, colour(n, 0), colour(n, 1), colour(n, 2))) ++n;
    ASSERT_LE(n, view::kOverdrawTop) << "pixel " << i << " is no count's colour";
    ++counted[n];
    EXPECT_EQ(n != 0, written_[i]) << "pixel " << i << ": marked exactly where a fill wrote";
  }
  EXPECT_GT(counted[1], counted[2]);
  EXPECT_GT(counted[2], 100) << "the near triangle over the far one";
  EXPECT_EQ(counted[3], 0);

  // Both triangles drawn again: the whole frame under the overlay's outline
  // and line of text (white, or the picture halved behind the text).
  const Picture plain = still("--depth"), all = still("--upto 2 --depth"), past = still("--upto 9 --depth");
  EXPECT_TRUE(all.rgb == past.rgb);
  for (int i = 0; i < 3 * kFrameBytes; i += 3) {
    const bool same = isColour(all, i, plain.rgb[i], plain.rgb[i + 1], plain.rgb[i + 2]);
    const bool shaded = isColour(all, i, plain.rgb[i] >> 1, plain.rgb[i + 1] >> 1, plain.rgb[i + 2] >> 1);
    EXPECT_TRUE(same || shaded || isColour(all, i, 255, 255, 255)) << "pixel " << i / 3;
  }
  // The first triangle alone writes nothing twice.
  const Picture first = still("--upto 1 --overdraw");
  int64_t once = 0, twice = 0;
  for (int i = 0; i < 3 * (kScreenHeight - 16) * kScreenWidth; i += 3) {
    once += isColour(first, i, colour(1, 0), colour(1, 1), colour(1, 2));
    twice += isColour(first, i, colour(2, 0), colour(2, 1), colour(2, 2));
  }
  EXPECT_GT(once, counted[1] + counted[2] / 2) << "the far triangle, whole but for its white outline";
  EXPECT_EQ(twice, 0);
}

}  // namespace
}  // namespace marshook

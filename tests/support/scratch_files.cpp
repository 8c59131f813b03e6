/*
 * Gives the running test a folder of its own and loads models through it: vertices and faces
 * become text, the text a file, and the file's path goes to the Model constructor. A name used
 * twice in one test is written over. Nothing here deletes the folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/headless_display.h"

namespace marshook::testing {

std::string scratchPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Of this process alone: other test runs may share the temporary folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "marshook_tests" /
                              (std::string(info->test_suite_name()) + "." + info->name() + "." +
                               std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::string writeScratchFile(const std::string& name, const std::string& bytes) {
  const std::string path = scratchPath(name);
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string modelText(const std::vector<Vec3>& vertices, const std::vector<std::vector<int>>& faces) {
  std::string text = "1\npiece vertices " + std::to_string(vertices.size()) + "\nfaces " +
                     std::to_string(faces.size()) + "\npoints\n";
  for (size_t i = 0; i < vertices.size(); ++i) {
    text += std::to_string(i) + " : " + std::to_string(vertices[i].x) + " " + std::to_string(vertices[i].y) + " " +
            std::to_string(vertices[i].z) + "\n";
  }
  text += "polygons\n";
  for (size_t i = 0; i < faces.size(); ++i) {
    // Face 0 with corners 1, 2, 3 becomes "0 : 3 0 1 2 3 0". The 3 is written whatever the length
    // of faces[i].
    text += std::to_string(i) + " : 3 0";
    for (int c : faces[i]) text += " " + std::to_string(c);
    text += " 0\n";
  }
  return text;
}

std::unique_ptr<Model> loadModel(const std::vector<Vec3>& vertices, const std::vector<std::vector<int>>& faces) {
  return std::make_unique<Model>(writeScratchFile("model.3d1", modelText(vertices, faces)).c_str());
}

std::string readWhole(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  // An int, so that a byte of 255 is not taken for EOF.
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  return text;
}

}  // namespace marshook::testing

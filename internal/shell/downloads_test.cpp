/*
 * Pins down how suggested names are cleaned and how numbers are added when a name is taken. The
 * second test builds up one folder step by step, so its order matters: each file written makes the
 * next call move on.
 */
#include "internal/shell/downloads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/testsupport/workbooks.hpp"

namespace tolvia::shell {
namespace {

TEST(Downloads, NamesAreOneSafeFileName) {
  EXPECT_EQ(SafeDownloadName("plantilla_importacion.xlsx"), "plantilla_importacion.xlsx");
  EXPECT_EQ(SafeDownloadName("../../etc/passwd"), "passwd");
  EXPECT_EQ(SafeDownloadName("C:\\x\\reporte.csv"), "reporte.csv");
  EXPECT_EQ(SafeDownloadName(".bashrc"), "bashrc");
  // The control character is dropped, not replaced by a blank.
  EXPECT_EQ(SafeDownloadName("a\nb.csv"), "ab.csv");
  EXPECT_EQ(SafeDownloadName(".."), "descarga");
  EXPECT_EQ(SafeDownloadName(""), "descarga");
}

TEST(Downloads, NeverTakeTheNameOfAnExistingFile) {
  testsupport::TempDir dir;
  const std::string folder = dir.File("Descargas");
  auto first = UniqueDownloadPath(folder, "reporte.csv");
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(*first, folder + "/reporte.csv");
  // UniqueDownloadPath creates the folder but not the file, so the test must write it before the
  // name counts as taken.
  std::ofstream(*first) << "x";
  EXPECT_EQ(*UniqueDownloadPath(folder, "reporte.csv"), folder + "/reporte (1).csv");
  std::ofstream(folder + "/reporte (1).csv") << "x";
  EXPECT_EQ(*UniqueDownloadPath(folder, "reporte.csv"), folder + "/reporte (2).csv");
  std::ofstream(folder + "/LEEME") << "x";
  EXPECT_EQ(*UniqueDownloadPath(folder, "LEEME"), folder + "/LEEME (1)");
  std::filesystem::create_symlink("/nonexistent", folder + "/roto.txt");
  EXPECT_EQ(*UniqueDownloadPath(folder, "roto.txt"), folder + "/roto (1).txt") << "a dangling link counts as taken";
  // A regular file stands where the folder should be, so the call must fail.
  std::ofstream(dir.File("file")) << "x";
  EXPECT_FALSE(UniqueDownloadPath(dir.File("file"), "a.csv"));
}

}  // namespace
}  // namespace tolvia::shell

// The data file lookup: the working folder first, then the build's assets, then the
// installed data folder; a name found nowhere lists every place looked in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/data_files.h"
#include "support/test_files.h"

namespace {

// Runs `body` with a fresh empty working folder.
template <class Body>
void InFreshFolder(Body body) {
  char dirTemplate[] = "/tmp/nerix-data-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dirTemplate), 0);
  body(std::string(dirTemplate));
  ASSERT_EQ(chdir(old), 0);
  std::system(("rm -rf '" + std::string(dirTemplate) + "'").c_str());
}

TEST(DataFiles, TheWorkingFolderComesFirstThenTheBuildsAssets) {
  InFreshFolder([](const std::string&) {
    const std::string assets = std::string(NERIX_BINARY_DIR) + "/assets/";
    EXPECT_EQ(platform::FindDataFile("face.pcx"), assets + "face.pcx");
    EXPECT_EQ(platform::FindDataFile("nflux.map"), assets + "nflux.map");
    nerix_test::WriteFile("face.pcx", {1, 2, 3});
    EXPECT_EQ(platform::FindDataFile("face.pcx"), "face.pcx");
    // A folder of that name is not a file.
    ASSERT_EQ(mkdir("nflux.map", 0700), 0);
    EXPECT_EQ(platform::FindDataFile("nflux.map"), assets + "nflux.map");
  });
}

TEST(DataFiles, ANameFoundNowhereListsThePlacesLookedIn) {
  InFreshFolder([](const std::string&) {
    EXPECT_EQ(platform::FindDataFile("no-such-file.map"), "");
    const std::string text = platform::DataFileSearchText("no-such-file.map");
    EXPECT_NE(text.find("./no-such-file.map"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(NERIX_BINARY_DIR) + "/assets/no-such-file.map"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("/share/nerix/no-such-file.map"), std::string::npos) << text;
    // A path is taken as given: nothing else is tried for it.
    EXPECT_EQ(platform::DataFileCandidates("sub/face.pcx").size(), 1u);
    EXPECT_EQ(platform::FindDataFile("sub/face.pcx"), "");
  });
}

}  // namespace

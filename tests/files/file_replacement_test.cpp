// Replacing output files as a whole: targets reached through links, long names, planted links
// at the temporary's name, temporaries left by killed saves, concurrent saves to one target,
// and a full file system. Every case ends with no temporary beside the target.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "persist/file_replacement.h"
#include "support/child_process.h"
#include "support/nvetool.h"
#include "support/pcx_header.h"
#include "support/test_files.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

using namespace nerix_test;
using Bytes = std::vector<uint8_t>;

namespace {

// Adds up the results of IsReplacementTemporary over the folder's entries. Callers compare the sum
// with zero.
int Temporaries(const std::string& dir) {
  int n = 0;
  for (const std::string& e : FolderEntries(dir)) n += IsReplacementTemporary(e.c_str(), nullptr);
  return n;
}

std::string Text(const std::string& path) {
  const Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

// lstat describes the entry itself, where stat would follow the link and report its target. A
// missing path also gives false.
bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Returns the id of a process that has already ended. The child leaves through _exit, which skips
// the exit handlers and stdio buffers copied from the test. waitpid then reaps it; a zombie would
// still look like an existing process to kill(pid, 0).
pid_t GonePid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

using nerix_test::InChild;

}  // namespace

TEST(FileReplacement, ReplacesTheFileAUserMeans) {
  TempFolder f("replace");
  // The mask can only be read by setting it, so it is replaced and put back at once.
  const mode_t mask = umask(022);
  umask(mask);
  WriteFile(f / "kept_mode", {'o', 'l', 'd'});
  chmod((f / "kept_mode").c_str(), 0640);
  WriteFile(f / "real", {'o', 'l', 'd'});
  // The link targets are relative, so they resolve inside the temporary folder whatever the
  // working directory is.
  ASSERT_EQ(symlink("real", (f / "link").c_str()), 0);
  ASSERT_EQ(symlink("link", (f / "link_to_link").c_str()), 0);
  ASSERT_EQ(symlink("made_by_save", (f / "dangling").c_str()), 0);
  // A temporary name built by adding a suffix to the target's name would be too long here, so this
  // case fails unless the temporary is named independently.
  const std::string longName(255, 'n');  // the longest name a folder entry can have

  const struct {
    std::string asked;  // the path given to the save
    std::string lands;  // the regular file that must hold the result
    // Permission bits expected afterwards. An existing file keeps its own; a new one gets 0666
    // without the mask bits, for example 0644 under 022.
    mode_t mode;
  } cases[] = {
      {"new_file", "new_file", static_cast<mode_t>(0666 & ~mask)},
      {"kept_mode", "kept_mode", 0640},
      {longName, longName, static_cast<mode_t>(0666 & ~mask)},
      {"link", "real", static_cast<mode_t>(0666 & ~mask)},
      {"link_to_link", "real", static_cast<mode_t>(0666 & ~mask)},
      {"dangling", "made_by_save", static_cast<mode_t>(0666 & ~mask)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked.substr(0, 20));
    const std::string contents = "new contents for " + c.asked;
    std::string why;
    ASSERT_EQ(ReplaceFileContents((f / c.asked).c_str(), contents.data(), contents.size(), &why), 1)
        << why;
    EXPECT_EQ(Text(f / c.lands), contents);
    struct stat st;
    // lstat again, so that a link standing where the regular file belongs cannot pass as one.
    ASSERT_EQ(lstat((f / c.lands).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (c.asked != c.lands) {
      EXPECT_TRUE(IsLink(f / c.asked)) << "the link was replaced";
    }
    EXPECT_EQ(Temporaries(f.path), 0);
  }
}

TEST(FileReplacement, FailuresNameTheUsersFile) {
  TempFolder f("replace");
  ASSERT_EQ(mkdir((f / "a_folder").c_str(), 0700), 0);
  // The first target has no parent folder to hold a temporary; the second is a folder, which a
  // rename cannot replace with a regular file.
  const std::string targets[] = {f / "missing_folder/out.bin", f / "a_folder"};
  for (const std::string& target : targets) {
    std::string why;
    EXPECT_EQ(ReplaceFileContents(target.c_str(), "x", 1, &why), 0);
    EXPECT_NE(why.find(target), std::string::npos) << why;
    // The message must speak of the path the caller gave, since the temporary's name would mean
    // nothing to a user.
    EXPECT_EQ(why.find(".nxtmp"), std::string::npos) << why;
  }
  NVectorWorld w;
  w.NewWorld();
  const std::string world = f / "missing_folder/world.nve";
  EXPECT_EQ(w.Save(world.c_str()), 0);
  EXPECT_NE(w.LastError().find(world), std::string::npos) << w.LastError();
  EXPECT_EQ(Temporaries(f.path), 0);
  rmdir((f / "a_folder").c_str());
}

TEST(FileReplacement, ALinkPlantedAtTheTemporarysNameIsNeverFollowed) {
  TempFolder f("replace");
  WriteFile(f / "victim", {'v'});
  const std::string self = std::to_string(getpid());
  const std::string gone = std::to_string(GonePid());
  // The save's first two names are taken by links (one to the victim, one dangling into a
  // file it would create); a dead process's name holds a third link.
  ASSERT_EQ(symlink((f / "victim").c_str(), (f / (".nxtmp-" + self + "-aaaaaa")).c_str()), 0);
  ASSERT_EQ(symlink((f / "through_link").c_str(), (f / (".nxtmp-" + self + "-bbbbbb")).c_str()), 0);
  ASSERT_EQ(symlink((f / "victim").c_str(), (f / (".nxtmp-" + gone + "-cccccc")).c_str()), 0);
  // The suffixes are tried in order: aaaaaa and bbbbbb hit the planted links, dddddd is free, so
  // the third attempt succeeds. Creation must refuse an existing name for the collisions to be
  // noticed at all. The list ends with a null pointer.
  static const char* const kSuffixes[] = {"aaaaaa", "bbbbbb", "dddddd", nullptr};
  SetReplacementSuffixesForTesting(kSuffixes);
  std::string why;
  const int ok = ReplaceFileContents((f / "out").c_str(), "new", 3, &why);
  // Reset before the assertion, because a failing ASSERT_EQ returns from the test and would leave
  // the fixed suffixes in force for later ones.
  SetReplacementSuffixesForTesting(nullptr);
  ASSERT_EQ(ok, 1) << why;
  EXPECT_EQ(Text(f / "out"), "new");
  EXPECT_EQ(Text(f / "victim"), "v");
  // Opening the dangling link for creation would have made this file, so its absence shows the
  // link was not followed.
  EXPECT_EQ(access((f / "through_link").c_str(), F_OK), -1);
  EXPECT_TRUE(IsLink(f / (".nxtmp-" + self + "-aaaaaa")));   // a live process's: left alone
  EXPECT_FALSE(IsLink(f / (".nxtmp-" + gone + "-cccccc")));  // removed, not followed
}

TEST(FileReplacement, OnlyTemporariesOfGoneProcessesAreRemoved) {
  TempFolder f("replace");
  const std::string gone = std::to_string(GonePid());
  const std::string removed[] = {".nxtmp-" + gone + "-abc123", ".nxtmp-" + gone + "-zz99zz"};
  // Each name misses one condition: process 1 is running, abc is too short, ABCDEF is in capitals,
  // notours.tmp has another prefix, and the last has no process id.
  const std::string kept[] = {".nxtmp-1-abcdef", ".nxtmp-" + gone + "-abc",
                              ".nxtmp-" + gone + "-ABCDEF", "notours.tmp", ".nxtmp--abcdef"};
  for (const std::string& n : removed) WriteFile(f / n, {'t'});
  for (const std::string& n : kept) WriteFile(f / n, {'k'});
  ASSERT_EQ(ReplaceFileContents((f / "out").c_str(), "x", 1), 1);
  for (const std::string& n : removed) EXPECT_EQ(access((f / n).c_str(), F_OK), -1) << n;
  for (const std::string& n : kept) EXPECT_EQ(access((f / n).c_str(), F_OK), 0) << n;
}

TEST(FileReplacement, ConcurrentPacksToOneTargetEndWithOneCompleteResult) {
  TempFolder f("replace");
  std::vector<Bytes> results;
  for (int i = 0; i < 4; ++i) {
    Bytes plain(300000);
    std::mt19937 random(i);
    // The range of byte values grows with i, from 4 to 64, 124 and 184, so the four inputs differ
    // in content and in how well they pack.
    for (uint8_t& b : plain) b = static_cast<uint8_t>(random() % (4 + 60 * i));
    const std::string in = f / ("in" + std::to_string(i));
    WriteFile(in, plain);
    // Packing each input alone first records the exact bytes that a complete result has, for
    // comparison with the shared target later.
    ASSERT_EQ(Nvetool("pack '" + in + "' '" + (f / "alone") + "'").code, 0);
    results.push_back(ReadFile(f / "alone"));
  }
  for (int round = 0; round < 5; ++round) {
    // The script starts four packs in the background and keeps each process id from $!. It waits
    // for them one by one, because a bare wait returns 0 even if a pack failed.
    std::string script = "s=0; ";
    for (int i = 0; i < 4; ++i)
      script += "'" + NvetoolPath() + "' pack '" + (f / ("in" + std::to_string(i))) + "' '" +
                (f / "out") + "' & p" + std::to_string(i) + "=$!; ";
    for (int i = 0; i < 4; ++i) script += "wait $p" + std::to_string(i) + " || s=1; ";
    script += "exit $s";
    const CommandResult r = RunCommand(script);
    EXPECT_EQ(r.code, 0) << r.err;
    const Bytes out = ReadFile(f / "out");
    // Whichever pack finishes last may win, so any of the four results is accepted, but nothing
    // that mixes them.
    EXPECT_NE(std::find(results.begin(), results.end(), out), results.end())
        << "round " << round << ": a mixed result of " << out.size() << " bytes";
    EXPECT_EQ(Temporaries(f.path), 0);
  }
}

TEST(FileReplacement, AKilledWorldSaveLeavesTheOldOrTheNewFileAndNothingAfterTheNextSave) {
  TempFolder f("replace");
  const std::string path = f / "world.nve";
  // Two worlds of a few megabytes, so that a kill lands inside the writing most times.
  NVectorWorld worlds[2];
  Bytes saved[2];
  for (int k = 0; k < 2; ++k) {
    worlds[k].NewWorld();
    auto* m = new NMeshObject(worlds[k].Root(), NVectorObject::kTagMesh);
    worlds[k].Root()->AddChild(m);
    // This gives 45000 and 54000 vertices, both within the 65536 values of a 16-bit index. The
    // different counts also keep the two saved files distinguishable.
    const uint32_t triangles = 15000 + 3000 * k;  // vertex indices are 16-bit in the file
    NVertexArray* va = m->SetVertexCount(3 * triangles);
    for (uint32_t i = 0; i < 3 * triangles; ++i)
      va->Vertices()[i].position = NVector3(i % 7, i % 11, k);
    NFaceArray* fa = m->SetTriangleCount(triangles);
    NFace* face = fa->First();
    for (uint32_t t = 0; t < triangles; ++t, face = NextFace(face))
      for (uint32_t v = 0; v < 3; ++v) face->vertices[v].index = 3 * t + v;
    m->ToDirectReferences();
    ASSERT_EQ(worlds[k].Save(path.c_str()), 1) << worlds[k].LastError();
    saved[k] = ReadFile(path);
  }
  std::mt19937 random(19);
  int leftBehind = 0;
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child alternates between the two worlds, k flipping between 0 and 1, and never leaves
      // this loop. Only the kill ends it, so it cannot run on into the rest of the test.
      for (int k = 0;; k ^= 1) worlds[k].Save(path.c_str());
    }
    // Waits from 1 ms to just under 41 ms, so the kills land at different points of a save.
    usleep(1000 + random() % 40000);
    kill(pid, SIGKILL);
    // Besides avoiding zombies, reaping makes the child's id count as gone, which the next save
    // relies on when it decides which temporaries to remove.
    waitpid(pid, nullptr, 0);
    const Bytes now = ReadFile(path);
    EXPECT_TRUE(now == saved[0] || now == saved[1]) << "round " << round << ": " << now.size();
    // A killed save may leave a temporary, so the number is only recorded here. The save after the
    // loop has to bring it to zero.
    leftBehind += Temporaries(f.path);
  }
  ASSERT_EQ(worlds[0].Save(path.c_str()), 1) << worlds[0].LastError();
  EXPECT_EQ(ReadFile(path), saved[0]);
  EXPECT_EQ(Temporaries(f.path), 0) << leftBehind << " were left by killed saves";
  RecordProperty("temporaries_left_by_kills", leftBehind);
}

TEST(FileReplacement, AFullFileSystemKeepsTheOldPng) {
  TempFile small(".pcx"), large(".pcx");
  // Builds an 8-bit PCX: header, side * side pixel bytes, the 0x0C marker and 768 palette bytes.
  // The remainder by 192 keeps pixels below 0xC0, where PCX run codes start, so each byte stands
  // for itself and no encoder is needed.
  auto picture = [](int side) {
    Bytes f = PcxHeader8(side, side);
    for (int i = 0; i < side * side; ++i) f.push_back(static_cast<uint8_t>(i * 7 % 192));
    f.push_back(0x0C);
    for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i));
    return f;
  };
  WriteFile(small.path(), picture(8));
  WriteFile(large.path(), picture(200));
  TempFolder folder("replace");
  const std::string result = InChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return "SKIP: no private mount namespace (needs root)";
    // A new namespace may still share mount events with the old one. Making everything private
    // keeps the small file system from appearing outside this child.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "making mounts private failed";
    if (mount("nerix_full", folder.path.c_str(), "tmpfs", 0, "size=64k") != 0)
      return std::string("SKIP: tmpfs mount failed: ") + std::strerror(errno);
    const std::string png = folder / "out.png";
    std::string failed;
    // The small picture, 64 pixels, is written while there is still room, so there is an old PNG
    // to lose when the 40000-pixel one fails.
    if (Nvetool(std::string("pcx '") + small.path() + "' '" + png + "'").code != 0)
      return "the first PNG could not be written";
    const Bytes before = ReadFile(png);
    const int fd = open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    static const char block[4096] = {};
    // Writes until the file system takes no more. A failed open leaves fd negative and skips the
    // loop.
    while (fd >= 0 && write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0) close(fd);
    const CommandResult r = Nvetool(std::string("pcx '") + large.path() + "' '" + png + "'");
    if (r.code != 1) failed += " nvetool pcx exit " + std::to_string(r.code);
    if (r.err.find(png) == std::string::npos) failed += " message without the file: " + r.err;
    if (ReadFile(png) != before) failed += " the old PNG changed";
    if (Temporaries(folder.path) != 0) failed += " a temporary was left";
    unlink((folder / "filler").c_str());
    unlink(png.c_str());
    umount(folder.path.c_str());
    return failed;
  });
  // The child answers with a string: empty means success, a SKIP: prefix of five characters a
  // missing privilege, anything else the list of failures.
  if (result.rfind("SKIP:", 0) == 0) GTEST_SKIP() << result.substr(5);
  EXPECT_EQ(result, "");
}

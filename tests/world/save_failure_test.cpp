// Saving a world where the system makes it fail: a device that is always full, a file system
// without space, a read-only folder and a write that stops part-way. Each failure must be
// reported (Save returns 0 with a reason) and must leave the previous file byte for byte as it
// was, with no temporary file left beside it.
//
// The conditions are made in forked children (file size limit, other user, private mounts), so
// that nothing of them reaches the test program or the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/child_process.h"
#include "support/test_files.h"
#include "vector/mesh_arrays.h"
#include "vector/mesh_blocks.h"
#include "vector/mesh_object.h"
#include "vector/vector_world.h"

namespace {

using nerix_test::FolderEntries;
using nerix_test::ReadFile;
using nerix_test::TempFolder;

using Bytes = std::vector<uint8_t>;

// A world whose file is tens of kilobytes, so that its writing spans many stdio buffers.
void AddLargeMesh(NVectorWorld& w, uint32_t triangles = 1500) {
  auto* m = new NMeshObject(w.Root(), NVectorObject::kTagMesh);
  w.Root()->AddChild(m);
  m->SetName("large");
  const uint32_t vertices = 3 * triangles < 60000 ? 3 * triangles : 60000;
  NVertexArray* va = m->SetVertexCount(vertices);
  for (uint32_t i = 0; i < vertices; ++i)
    va->Vertices()[i].position = NVector3(i % 7, i % 11, i % 13);
  NFaceArray* fa = m->SetTriangleCount(triangles);
  NFace* f = fa->First();
  for (uint32_t t = 0; t < triangles; ++t, f = NextFace(f))
    for (uint32_t k = 0; k < 3; ++k) f->vertices[k].index = (3 * t + k) % vertices;
  m->ToDirectReferences();
}

// A child reports "" when every check held, "SKIP: why" when the machine cannot make the
// condition, otherwise the failed checks.
using nerix_test::InChild;

#define NERIX_EXPECT_CHILD_OK(result)                          \
  do {                                                         \
    const std::string r = (result);                            \
    if (r.rfind("SKIP:", 0) == 0) GTEST_SKIP() << r.substr(5); \
    EXPECT_EQ(r, "");                                          \
  } while (0)

// The failed save as the child sees it.
std::string ExpectFailedSave(NVectorWorld& w, const std::string& path) {
  if (w.Save(path.c_str()) != 0) return "Save reported success";
  if (w.LastError().empty()) return "Save failed without a reason";
  return "";
}

// Saves a small world as the previous file and returns its bytes.
Bytes SavePrevious(const std::string& path) {
  NVectorWorld previous;
  previous.NewWorld();
  previous.SetName("previous");
  EXPECT_EQ(previous.Save(path.c_str()), 1) << previous.LastError();
  return ReadFile(path);
}

TEST(SaveFailure, AWriteStoppedPartWayKeepsThePreviousFile) {
  // A mesh written through one small buffer, and one large enough (above 4 MB) to be encoded on
  // several threads and written in large pieces while the rest is encoded and handed to the disk.
  for (const uint32_t triangles : {1500u, 200000u}) {
    SCOPED_TRACE(std::to_string(triangles) + " triangles");
    SetLoadThreads(triangles > 1500 ? 7 : 1);
    TempFolder folder("save");
    const std::string path = folder.File("world.nve");
    const Bytes before = SavePrevious(path);
    NVectorWorld w;
    w.NewWorld();
    AddLargeMesh(w, triangles);
    // Measure the new file once, elsewhere, to place the limits inside it (in a child too: the
    // threads of a large save stay out of the process that forks).
    const std::string probe = folder.File("probe.nve");
    const std::string measured = InChild([&]() -> std::string {
      if (w.Save(probe.c_str()) != 1) return "probe save failed: " + w.LastError();
      return std::to_string(ReadFile(probe).size());
    });
    if (measured.rfind("SKIP:", 0) == 0) GTEST_SKIP() << measured.substr(5);
    ASSERT_FALSE(measured.empty() || measured.find_first_not_of("0123456789") != measured.npos)
        << measured;
    const rlim_t size = std::stoull(measured);
    unlink(probe.c_str());
    ASSERT_GT(size, triangles > 1500 ? rlim_t{4} << 20 : 20000u);
    // Within the header, within the first buffer, in the middle, and at the very last byte
    // (the final "END " chunk, written by Close).
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}, size / 2, size - 1}) {
      SCOPED_TRACE("file size limit " + std::to_string(limit));
      NERIX_EXPECT_CHILD_OK(InChild([&] {
        // The write past the limit fails with EFBIG instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) return std::string("setrlimit failed");
        return ExpectFailedSave(w, path);
      }));
      EXPECT_EQ(ReadFile(path), before);
      EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{"world.nve"});
    }
  }
  SetLoadThreads(0);
}

TEST(SaveFailure, AReadOnlyFolderKeepsThePreviousFile) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> makeReadOnly;
  };
  const Case cases[] = {
      // Root ignores permissions; another user meets them.
      {"folder without write permission",
       [](const std::string& dir) -> std::string {
         if (chmod(dir.c_str(), 0555) != 0) return "chmod failed";
         if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
           return "SKIP: cannot become another user";
         return "";
       }},
      // A read-only file system stops root too.
      {"read-only mount",
       [](const std::string& dir) -> std::string {
         if (unshare(CLONE_NEWNS) != 0) return "SKIP: no private mount namespace (needs root)";
         if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
           return "making mounts private failed";
         if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
             mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
           return std::string("read-only bind mount failed: ") + std::strerror(errno);
         return "";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder("save");
    const std::string path = folder.File("world.nve");
    const Bytes before = SavePrevious(path);
    // The file itself stays writable for everyone: only the folder refuses.
    chmod(path.c_str(), 0666);
    NVectorWorld w;
    w.NewWorld();
    AddLargeMesh(w);
    NERIX_EXPECT_CHILD_OK(InChild([&] {
      const std::string made = c.makeReadOnly(folder.path);
      if (!made.empty()) return made;
      return ExpectFailedSave(w, path);
    }));
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{"world.nve"});
  }
}

TEST(SaveFailure, AFullFileSystemKeepsThePreviousFile) {
  // A small file system of the child's own, filled to the last block or the last inode; the
  // child checks the folder itself, as the mount is gone when it ends.
  for (const char* options : {"size=256k", "size=4m,nr_inodes=4"}) {
    SCOPED_TRACE(options);
    TempFolder folder("save");
    NVectorWorld w;
    w.NewWorld();
    AddLargeMesh(w);
    NERIX_EXPECT_CHILD_OK(InChild([&]() -> std::string {
      if (unshare(CLONE_NEWNS) != 0) return "SKIP: no private mount namespace (needs root)";
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "making mounts private failed";
      if (mount("nerix_full", folder.path.c_str(), "tmpfs", 0, options) != 0)
        return std::string("tmpfs mount failed: ") + std::strerror(errno);
      const std::string path = folder.File("world.nve");
      NVectorWorld previous;
      previous.NewWorld();
      if (previous.Save(path.c_str()) != 1)
        return "saving the previous file failed: " + previous.LastError();
      const Bytes before = ReadFile(path);
      // Fill the rest: data until no block is left, then empty files until no inode is left.
      const int fd = open(folder.File("filler").c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd < 0) return "filler cannot be created";
      static const char block[4096] = {};
      while (write(fd, block, sizeof block) > 0) {
      }
      close(fd);
      for (int i = 0; i < 16; ++i) {
        const int e = open(folder.File(("inode" + std::to_string(i)).c_str()).c_str(),
                           O_WRONLY | O_CREAT, 0600);
        if (e < 0) break;
        close(e);
      }
      const std::vector<std::string> entries = FolderEntries(folder.path);
      std::string failed = ExpectFailedSave(w, path);
      if (ReadFile(path) != before) failed += " the previous file changed";
      if (FolderEntries(folder.path) != entries) failed += " the folder's entries changed";
      return failed;
    }));
  }
}

TEST(SaveFailure, AlwaysFullDeviceReportsTheFailureAndStaysADevice) {
  // A node of the "full" device (every write fails with ENOSPC) in the test's own folder: the
  // machine's /dev/full must never be at stake should saving replace the node.
  TempFolder folder("save");
  const std::string path = folder.File("full");
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  NVectorWorld w;
  w.NewWorld();
  EXPECT_EQ(w.Save(path.c_str()), 0);
  EXPECT_FALSE(w.LastError().empty());
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 7));
  EXPECT_EQ(FolderEntries(folder.path), std::vector<std::string>{"full"});
}

}  // namespace

// A mesh past the 16-bit indices of the file (a 3DS mesh split at its smoothing creases can
// grow past them) is refused before anything is written, naming the mesh and its size.
TEST(SaveFailure, AMeshTooLargeForTheFileIsRefusedWithItsSize) {
  const std::string path = nerix_test::TempPath("too_large");
  NVectorWorld previous;
  previous.NewWorld();
  ASSERT_EQ(previous.Save(path.c_str()), 1) << previous.LastError();
  const std::vector<uint8_t> before = nerix_test::ReadFile(path);

  NVectorWorld w;
  w.NewWorld();
  NMeshObject* m = new NMeshObject(w.Root(), MakeFourCC("MESH"));
  m->SetName("big");
  w.Root()->AddChild(m);
  NVertexArray* va = m->SetVertexCount(65537);
  for (uint32_t i = 0; i < va->count; ++i) va->Vertices()[i].position = NVector3(i, 0, 0);
  NFaceArray* fa = m->SetTriangleCount(1);
  for (int k = 0; k < 3; ++k) fa->First()->vertices[k].index = 65536 - k;
  ASSERT_EQ(m->ToDirectReferences(), 1);
  EXPECT_EQ(w.Save(path.c_str()), 0);
  EXPECT_NE(w.LastError().find("\"big\" has 65537 vertices"), std::string::npos) << w.LastError();
  EXPECT_EQ(nerix_test::ReadFile(path), before);
  std::remove(path.c_str());
}

// Priority classes, logical palettes, the emulated display depth and the program entry.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/classic_mode.h"
#include "platform/display_depth.h"
#include "platform/logical_palette.h"
#include "platform/process_priority.h"
#include "platform/program_entry.h"
#include "platform/window.h"
#include "platform/window_device_context.h"
#include "support/test_files.h"

using namespace platform;

namespace {

// A nice value of -1 is legal and is also what getpriority returns on error, so errno is cleared
// first to let the two be told apart.
int Nice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, 0);
}

// Converting each class to a nice value and back must return the same class, which also means no
// two of the six may share a nice value.
TEST(Priority, ClassesMapOntoNiceBandsBothWays) {
  for (uint32_t c : {kPriorityIdle, kPriorityBelowNormal, kPriorityNormal, kPriorityAboveNormal,
                     kPriorityHigh, kPriorityRealtime})
    EXPECT_EQ(PriorityClassOfNice(NiceOfPriorityClass(c)), c) << c;
  EXPECT_FALSE(SetPriorityClass(12345));
}

TEST(Priority, LoweringHappensOnlyWhenItCanBeUndone) {
  const int before = Nice();
  // An unprivileged process may be able to raise its nice value but not bring it back. The branch
  // follows what the process is allowed to do, so the test holds with or without that right.
  if (CanRaisePriorityTo(before)) {
    ASSERT_TRUE(SetPriorityClass(kPriorityIdle));
    EXPECT_EQ(GetPriorityClass(), kPriorityIdle);
    ASSERT_TRUE(SetPriorityClass(kPriorityHigh));
    EXPECT_EQ(GetPriorityClass(), kPriorityHigh);
  } else {
    EXPECT_FALSE(SetPriorityClass(kPriorityIdle)) << "an irreversible lowering is skipped";
    EXPECT_EQ(Nice(), before);
  }
  // Puts the starting value back, so later tests do not run at a changed priority.
  setpriority(PRIO_PROCESS, 0, before);
}

TEST(DisplayDepth, SettingChoosesAmongTheSupportedDepths) {
  const char* old = std::getenv("NERIX_DISPLAY_DEPTH");
  // Copied because the setenv calls below may invalidate the text getenv points to.
  const std::string saved = old ? old : "";
  struct Case {
    const char* text;
    // 8, letters and empty text all fall back to 16, the same depth as with the variable unset.
    int depth;
  } cases[] = {{"15", 15}, {"16", 16}, {"24", 24}, {"32", 32}, {"8", 16}, {"abc", 16}, {"", 16}};
  for (const Case& c : cases) {
    setenv("NERIX_DISPLAY_DEPTH", c.text, 1);
    EXPECT_EQ(DisplayBitsPerPixel(), c.depth) << c.text;
    EXPECT_EQ(DisplayDeviceCaps(kCapsBitsPixel), c.depth);
  }
  unsetenv("NERIX_DISPLAY_DEPTH");
  EXPECT_EQ(DisplayBitsPerPixel(), 16);
  EXPECT_EQ(DisplayRasterCaps() & kRasterPalette, 0u) << "a true-colour screen";
  // If the variable did not exist before, the unsetenv above has already restored that state.
  if (old) setenv("NERIX_DISPLAY_DEPTH", saved.c_str(), 1);
}

// Builds a palette block: version and count, low byte first, then four bytes per entry. For
// version 0x300 the first two bytes are 0x00 and 0x03. The count in the header and the number of
// entries stored are separate, so a test can make them disagree.
std::vector<uint8_t> Block(uint16_t version, uint16_t count, size_t entries) {
  std::vector<uint8_t> b(4 + 4 * entries, 0);
  b[0] = static_cast<uint8_t>(version);
  b[1] = static_cast<uint8_t>(version >> 8);
  b[2] = static_cast<uint8_t>(count);
  b[3] = static_cast<uint8_t>(count >> 8);
  // Only the first byte of an entry is set, to its index cut to 8 bits, so an entry can be
  // recognised when read back.
  for (size_t i = 0; i < entries; ++i) b[4 + 4 * i] = static_cast<uint8_t>(i);
  return b;
}

// A count must lie in 1 to 256 and the data must cover it. The last case announces 256 entries,
// which takes 4 + 4 * 256 = 1028 bytes, but holds 255, so it is 1024 bytes long and refused.
TEST(LogicalPalette, CreationChecksTheBlock) {
  struct Case {
    uint16_t version, count;
    size_t entries;
    bool ok;
  } cases[] = {{0x300, 256, 256, true}, {0x300, 1, 1, true},      {0x200, 256, 256, false},
               {0x300, 0, 0, false},    {0x300, 257, 257, false}, {0x300, 256, 255, false}};
  for (const Case& c : cases) {
    auto b = Block(c.version, c.count, c.entries);
    NLogicalPalette* p = CreatePalette(b.data(), b.size());
    EXPECT_EQ(p != nullptr, c.ok) << c.version << " " << c.count << " " << c.entries;
    if (p) {
      EXPECT_EQ(p->Count(), c.count);
      // Checking the last entry shows the block was read to its end: with 256 entries, index 255
      // has red 255.
      EXPECT_EQ(p->Entry(c.count - 1).red, static_cast<uint8_t>(c.count - 1));
      EXPECT_TRUE(DeletePalette(p));
    }
  }
  EXPECT_EQ(CreatePalette(nullptr, 0), nullptr);
}

TEST(LogicalPalette, SelectedAndStockPalettesCannotBeDeleted) {
  WindowClass c;
  c.name = "PALTEST";
  c.procedure = DefWindowProc;
  ASSERT_NE(RegisterClass(c), 0u);
  WindowHandle w = CreateWindow(0, "PALTEST", "p", 0, 0, 0, 8, 8, nullptr, nullptr);
  NWindowDeviceContext* dc = GetDC(w);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ReleaseDC(w, dc), 1);
  EXPECT_EQ(GetDC(w), dc) << "the window's own context stays after release";
  auto b = Block(0x300, 256, 256);
  NLogicalPalette* p = CreatePalette(b.data(), b.size());
  // Selecting returns the palette held before, here the stock one. It is kept so that it can be
  // selected again below, which frees p for deletion.
  NLogicalPalette* previous = SelectPalette(dc, p, false);
  EXPECT_EQ(previous, DefaultPalette());
  EXPECT_FALSE(DeletePalette(p));
  EXPECT_FALSE(DeletePalette(DefaultPalette()));
  EXPECT_EQ(RealizePalette(dc), 0) << "no colour of a true-colour screen changes";
  EXPECT_EQ(RealizePalette(nullptr), kPaletteError);
  NPaletteEntry e{1, 2, 3, kPaletteNoCollapse};
  // Entries run from 0 to 255, so of four requested from 255 only one fits. That is why a single
  // entry is enough as source. Starting at 256 nothing fits and the result is 0.
  EXPECT_EQ(SetPaletteEntries(p, 255, 4, &e), 1) << "cut at the palette's end";
  EXPECT_EQ(SetPaletteEntries(p, 256, 1, &e), 0);
  EXPECT_EQ(SelectPalette(dc, previous, true), p);
  EXPECT_TRUE(DeletePalette(p));
  EXPECT_EQ(dc->GetDeviceCaps(NDC_BITSPIXEL), DisplayBitsPerPixel());
  EXPECT_EQ(dc->GetDeviceCaps(NDC_RASTERCAPS) & NRC_PALETTE, 0);
  DestroyWindow(w);
  UnregisterClass("PALTEST");
}

int g_bodyCalls = 0;
std::string g_bodyArgument;
// Acts as the program's main function. Returning 7 tells that it ran with the window classes
// registered, and -5 that one was absent.
int Body(int argc, char** argv) {
  ++g_bodyCalls;
  g_bodyArgument = argc > 1 ? argv[1] : "";
  // The three classes are there for the body.
  if (!IsClassRegistered("NOSDISPLAY") || !IsClassRegistered("NRXSOUNDINPUT") ||
      !IsClassRegistered("NRXSOUNDOUTPUT"))
    return -5;
  return 7;
}

class EntryTest : public ::testing::Test {
 protected:
  // The entry writes nerix.log into the current folder, so each test runs inside a temporary one.
  // The counter is reset because it outlives the fixture.
  void SetUp() override {
    old = std::filesystem::current_path();
    folder = std::make_unique<nerix_test::TempFolder>("entry");
    std::filesystem::current_path(folder->path);
    g_bodyCalls = 0;
  }
  void TearDown() override {
    // The working folder is switched back before the temporary folder is released, so the process
    // is not left standing in it.
    std::filesystem::current_path(old);
    folder.reset();
  }
  std::filesystem::path old;
  std::unique_ptr<nerix_test::TempFolder> folder;
};

TEST_F(EntryTest, DemoEntryRunsTheBodyAndReturnsOne) {
  char name[] = "demo", arg[] = "picture.pcx";
  char* argv[] = {name, arg, nullptr};
  // The demo kind returns 1 although Body returned 7. Only the program kind below passes the
  // body's result on, so that call is the one that would reveal a -5.
  EXPECT_EQ(NProgramEntry(2, argv, Body, NProgramKind::Demo), 1);
  EXPECT_EQ(g_bodyCalls, 1);
  EXPECT_EQ(g_bodyArgument, "picture.pcx");
  EXPECT_EQ(NProgramEntry(2, argv, Body, NProgramKind::Program), 7);
  EXPECT_FALSE(IsClassRegistered("NOSDISPLAY")) << "the entry leaves nothing registered";
  std::ifstream log("nerix.log");
  std::string first;
  std::getline(log, first);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(first.rfind("LogFile opened on ", 0), 0u) << first;
}

TEST_F(EntryTest, FailedRegistrationEndsTheEntryBeforeTheBody) {
  WindowClass c;
  c.name = "NRXSOUNDOUTPUT";
  c.procedure = DefWindowProc;
  // A class name registers once, so taking this one beforehand makes the entry's own registration
  // fail.
  ASSERT_NE(RegisterClass(c), 0u);
  char name[] = "demo";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(NProgramEntry(1, argv, Body, NProgramKind::Demo), 0);
  EXPECT_EQ(g_bodyCalls, 0);
  UnregisterProgramClasses();
}

// A program's result is its exit status, so a failed start must not come back as 0.
TEST_F(EntryTest, FailedRegistrationIsAFailureStatusForEveryKind) {
  // A mended fault: the same in classic mode.
  struct Case {
    NProgramKind kind;
    bool classic;
    int expected;
  };
  // Classic mode must make no difference: a demo reports failure as 0, a program as 1.
  const Case cases[] = {
      {NProgramKind::Demo, false, 0},
      {NProgramKind::Program, false, 1},
      {NProgramKind::Demo, true, 0},
      {NProgramKind::Program, true, 1},
  };
  // The mode outlives a single pass, so it is saved here and restored after the loop.
  const bool wasClassic = IsClassicMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "program kind " << (c.kind == NProgramKind::Program)
                                    << ", classic " << c.classic);
    SetClassicMode(c.classic);
    WindowClass taken;
    taken.name = "NOSDISPLAY";
    taken.procedure = DefWindowProc;
    ASSERT_NE(RegisterClass(taken), 0u);
    char name[] = "program";
    char* argv[] = {name, nullptr};
    g_bodyCalls = 0;
    EXPECT_EQ(NProgramEntry(1, argv, Body, c.kind), c.expected);
    EXPECT_EQ(g_bodyCalls, 0);
    // The next pass registers NOSDISPLAY again, so the name has to be free by then.
    UnregisterProgramClasses();
  }
  SetClassicMode(wasClassic);
}

}  // namespace

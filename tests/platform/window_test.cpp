// Window classes, creation, procedures, user data and destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"
#include "platform/window_device_context.h"
#include "platform/window_internal_p.h"
#include "support/message_pump.h"

using namespace platform;

namespace {

using nerix_test::PumpUntil;

struct Seen {
  WindowHandle window;
  uint32_t message;
  uintptr_t first;
  intptr_t second;
};
// Everything the two recording procedures received, in order of arrival. Tests clear it just
// before the step they examine.
std::vector<Seen> g_seen;
void* g_createParameter = nullptr;

// Logs first, then hands over to the default handling. The second parameter is cast to
// CreateParams only for kMsgCreate, since other messages put other things there.
intptr_t RecordingProc(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second) {
  g_seen.push_back({window, message, first, second});
  if (message == kMsgCreate) g_createParameter = reinterpret_cast<CreateParams*>(second)->parameter;
  return DefWindowProc(window, message, first, second);
}

// Sets the top bit of the logged number, so its entries cannot be mistaken for those of
// RecordingProc. It skips DefWindowProc, and its fixed 77 shows who answered.
intptr_t ReplacementProc(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second) {
  g_seen.push_back({window, message | 0x80000000u, first, second});
  return 77;
}

// Answering the creation message with -1 vetoes the window. Other messages get default handling.
intptr_t RefusingProc(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second) {
  if (message == kMsgCreate) return -1;
  return DefWindowProc(window, message, first, second);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_createParameter = nullptr;
    WindowClass c;
    c.name = "TESTWINDOW";
    c.procedure = RecordingProc;
    c.style = kClassOwnDeviceContext;
    c.background = 5;
    ASSERT_NE(RegisterClass(c), 0u);
  }
  // The tests destroy the windows they create, so the class is removed after its windows.
  void TearDown() override { UnregisterClass("TESTWINDOW"); }

  bool SawMessage(uint32_t message) const {
    for (const Seen& s : g_seen)
      if (s.message == message) return true;
    return false;
  }
};

TEST_F(WindowTest, RegistrationRefusesDuplicatesEmptyNamesAndMissingProcedures) {
  // One object is reused with one defect per attempt: a name already taken, then an empty name
  // with a valid procedure, then a fresh name without a procedure.
  WindowClass c;
  c.name = "TESTWINDOW";
  c.procedure = RecordingProc;
  EXPECT_EQ(RegisterClass(c), 0u) << "a name registers once";
  c.name = "";
  EXPECT_EQ(RegisterClass(c), 0u);
  c.name = "OTHER";
  c.procedure = nullptr;
  EXPECT_EQ(RegisterClass(c), 0u);
  EXPECT_EQ(CreateWindow(0, "NOSUCHCLASS", "t", 0, 0, 0, 10, 10, nullptr, nullptr), nullptr);
}

TEST_F(WindowTest, CreationParameterReachesCreationMessageThenSizeFollows) {
  int marker = 0;
  WindowHandle w = CreateWindow(0, "TESTWINDOW", "title", kStyleCaption | kStyleSystemMenu,
                                kUseDefault, kUseDefault, 120, 90, nullptr, &marker);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(g_createParameter, &marker);
  // Nothing is pumped here, so these three messages must have reached the procedure before
  // CreateWindow returned.
  ASSERT_GE(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].message, kMsgNcCreate);
  EXPECT_EQ(g_seen[1].message, kMsgCreate);
  EXPECT_EQ(g_seen[2].message, kMsgSize);
  EXPECT_EQ(GetWindowTitle(w), "title");
  EXPECT_EQ(GetWindowClassName(w), "TESTWINDOW");
  EXPECT_TRUE(DestroyWindow(w));
}

TEST_F(WindowTest, AdjustedRectangleGivesExactClientArea) {
  for (uint32_t style : {kStyleCaption | kStyleSystemMenu,
                         kStyleCaption | kStyleSystemMenu | kStyleThickFrame | kStyleMaximizeBox}) {
    // Right and bottom belong to the rectangle: 1 to 320 is 320 - 1 + 1 = 320 pixels wide. Hence
    // the + 1 in the sizes passed to CreateWindow after the borders have been added.
    WindowRect r{1, 1, 320, 200};
    ASSERT_TRUE(AdjustWindowRect(&r, style, false, kExStyleClientEdge));
    WindowHandle w =
        CreateWindow(kExStyleClientEdge, "TESTWINDOW", "t", style, kUseDefault, kUseDefault,
                     r.right - r.left + 1, r.bottom - r.top + 1, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    int32_t cw = 0, ch = 0;
    ASSERT_TRUE(GetClientSize(w, &cw, &ch));
    EXPECT_EQ(cw, 320);
    EXPECT_EQ(ch, 200);
    DestroyWindow(w);
  }
}

TEST_F(WindowTest, CreationFailsWhenTheProcedureRefuses) {
  WindowClass c;
  c.name = "REFUSING";
  c.procedure = RefusingProc;
  ASSERT_NE(RegisterClass(c), 0u);
  EXPECT_EQ(CreateWindow(0, "REFUSING", "t", 0, 0, 0, 10, 10, nullptr, nullptr), nullptr);
  // The refused window does not take the class with it, so the class can still be removed.
  EXPECT_TRUE(UnregisterClass("REFUSING"));
}

TEST_F(WindowTest, UserDataAndReplacedProcedureTakeEffectAtOnce) {
  WindowHandle w = CreateWindow(0, "TESTWINDOW", "t", 0, 0, 0, 10, 10, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  int object = 0;
  // The setter returns the previous value, which is 0 for a new window.
  EXPECT_EQ(SetWindowUserData(w, reinterpret_cast<intptr_t>(&object)), 0);
  EXPECT_EQ(GetWindowUserData(w), reinterpret_cast<intptr_t>(&object));
  EXPECT_EQ(SetWindowProc(w, ReplacementProc), &RecordingProc);
  g_seen.clear();
  EXPECT_EQ(SendMessage(w, kMsgUserBase + 100, 1, 2), 77);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, (kMsgUserBase + 100) | 0x80000000u);
  // The default handling is back in place before destruction, as ReplacementProc would not pass
  // the messages on.
  SetWindowProc(w, RecordingProc);
  DestroyWindow(w);
}

TEST_F(WindowTest, DestroySendsDestroyAndLeavesADeadHandle) {
  WindowHandle w = CreateWindow(0, "TESTWINDOW", "t", 0, 0, 0, 10, 10, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // Drops the creation messages, so the first two entries are those sent by DestroyWindow:
  // destroy, then non-client destroy.
  g_seen.clear();
  ASSERT_TRUE(DestroyWindow(w));
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, kMsgDestroy);
  EXPECT_EQ(g_seen[1].message, kMsgNcDestroy);
  // From here on the handle is dead. Calls with it must fail quietly with false or 0 and not reach
  // the old window.
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(SendMessage(w, kMsgUserBase, 0, 0), 0);
  EXPECT_FALSE(PostMessage(w, kMsgUserBase, 0, 0));
  EXPECT_EQ(SetWindowUserData(w, 5), 0);
  EXPECT_FALSE(UnregisterClass("NOSUCH"));
  // A new window never gets the dead handle back.
  WindowHandle again = CreateWindow(0, "TESTWINDOW", "t", 0, 0, 0, 10, 10, nullptr, nullptr);
  EXPECT_NE(again, w);
  DestroyWindow(again);
}

TEST_F(WindowTest, DefaultCloseDestroysAndEraseFillsTheClassBackground) {
  WindowHandle w = CreateWindow(0, "TESTWINDOW", "t", 0, 0, 0, 10, 10, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SendMessage(w, kMsgEraseBackground, 0, 0), 1);
  EXPECT_EQ(GetDC(w)->Pixel(3, 3), 0xFFFFFFu) << "brush 5 is the window colour, white";
  // RecordingProc passes the close on, and DefWindowProc turns it into destruction before
  // SendMessage returns.
  SendMessage(w, kMsgClose, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(SawMessage(kMsgDestroy));
}

TEST_F(WindowTest, ScreenCloseRequestIsQueuedAndDestroysThroughTheProcedure) {
  WindowHandle w = CreateWindow(0, "TESTWINDOW", "t", kStyleCaption | kStyleSystemMenu, 0, 0, 60,
                                60, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ShowWindow(w, kShowNormal);
  QWidget* widget = detail::WidgetOf(w);
  ASSERT_NE(widget, nullptr);
  // Closing the widget only queues a close message. The window lives until the pump delivers it to
  // the procedure, which gives a program the chance to handle the request itself.
  widget->close();
  EXPECT_TRUE(IsWindow(w)) << "the close request waits for the queue";
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(w); }));
  EXPECT_TRUE(SawMessage(kMsgClose));
}

}  // namespace

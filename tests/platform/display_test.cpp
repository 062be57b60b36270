// NDisplay and NApplication driven through the platform: the event table, the button word,
// the clip rule, palettes, suspension and the ends of the message loop.
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/frame.h"
#include "platform/application.h"
#include "platform/logical_palette.h"
#include "platform/messages.h"
#include "platform/program_entry.h"
#include "platform/window_device_context.h"
#include "platform/window_internal_p.h"
#include "support/message_pump.h"

using namespace platform;

namespace {

using nerix_test::PumpFor;
using nerix_test::PumpUntil;

// One recorded operation with up to three arguments. Arguments an operation lacks stay 0, so whole
// records can be compared with ==.
struct Call {
  std::string name;
  int32_t a, b, c;
  bool operator==(const Call& o) const {
    return name == o.name && a == o.a && b == o.b && c == o.c;
  }
};

// GoogleTest finds this operator through the namespace of Call and prints readable records when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << c.name << "(" << c.a << "," << c.b << "," << c.c << ")";
}

// An application that logs the operations the display calls on it, in order of arrival, so a test
// can send a message and then read what came of it. The fields after the log steer how OnInit,
// OnExit and OnTimer behave and must be set before Run or the event concerned.
class Probe : public NApplication {
 public:
  using NApplication::NApplication;
  std::vector<Call> calls;
  // With 0, OnExit refuses and leaves the display open.
  int32_t exitResult = 1;
  // With 0, OnInit opens no window and reports failure to Run.
  int32_t initResult = 1;
  // A negative value starts no timer in OnInit and never quits. Otherwise the probe quits on the
  // tick after this many: 2 means the third tick.
  int quitAfterTicks = -1;
  // Result of the Run call nested in the first tick; -99 marks that it has not been made yet.
  int32_t secondRun = -99;

  bool Saw(const std::string& n) const {
    for (const Call& c : calls)
      if (c.name == n) return true;
    return false;
  }
  int Count(const std::string& n) const {
    int k = 0;
    for (const Call& c : calls) k += c.name == n;
    return k;
  }
  // Returns copies in the order they were logged, so the first and last element are the earliest
  // and latest call of that name.
  std::vector<Call> Only(const std::string& n) const {
    std::vector<Call> r;
    for (const Call& c : calls)
      if (c.name == n) r.push_back(c);
    return r;
  }
  void Note(const char* n, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
    calls.push_back({n, a, b, c});
  }

  int32_t OnSuspend() override {
    Note("suspend");
    return 1;
  }
  int32_t OnResume() override {
    Note("resume");
    return 1;
  }
  // Logs the argument given to Run, then opens the window with a width that is not yet rounded.
  // The timer is started after Open, and just for tests that end the loop by counting ticks.
  int32_t OnInit(int32_t argument) override {
    Note("init", argument);
    if (initResult) Open("probe", 318, 200, 8, 0);
    if (quitAfterTicks >= 0) SetTimerInterval(5);
    return initResult;
  }
  // Closing here is what makes an exit succeed: the result of Close becomes the answer.
  int32_t OnExit() override {
    Note("exit");
    return exitResult ? Close() : 0;
  }
  int32_t OnPaint() override {
    Note("paint");
    return 1;
  }
  int32_t OnSize(int32_t w, int32_t h) override {
    Note("size", w, h);
    return 1;
  }
  // The tick is logged first, so Count includes the current one. The first tick also calls Run
  // from inside the running loop, to record what a second Run returns.
  int32_t OnTimer(int32_t id, int32_t zero) override {
    Note("timer", id, zero);
    if (secondRun == -99) secondRun = Run(5);
    if (quitAfterTicks >= 0 && Count("timer") > quitAfterTicks) Quit();
    return 1;
  }
  int32_t OnKeyDown(int32_t k) override {
    Note("keydown", k);
    return 1;
  }
  int32_t OnKeyUp(int32_t k) override {
    Note("keyup", k);
    return 1;
  }
  int32_t OnChar(int32_t ch) override {
    Note("char", ch);
    return 1;
  }
  int32_t OnMouseMove(uint32_t b, int32_t x, int32_t y) override {
    Note("move", static_cast<int32_t>(b), x, y);
    return 1;
  }
  // Logs the changed button and then the button word as it stands at that moment. Entry i of
  // "button" therefore belongs to entry i of "word", and the words show that the display updates
  // its state before calling this.
  int32_t OnMouseButton(uint32_t code, int32_t x, int32_t y) override {
    Note("button", static_cast<int32_t>(code), x, y);
    Note("word", static_cast<int32_t>(buttons));
    return 1;
  }
  int32_t OnActivate() override {
    Note("activate");
    return 1;
  }
  int32_t OnDeactivate() override {
    Note("deactivate");
    return 1;
  }
  int32_t OnUserMessage() override {
    Note("user");
    return 1;
  }
};

// Registers the window classes around each test and leaves an empty message queue behind.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(RegisterProgramClasses(), 1); }
  // Displays local to a test are destroyed before this runs, and closing a window posts a quit
  // message. Unless the queue is drained, that message could end the loop of the next test at
  // once.
  void TearDown() override {
    Message m;
    while (PeekMessage(&m, true)) {
    }
    UnregisterProgramClasses();
  }
  // The text is copied into the returned string before the local buffer goes away.
  static std::string Options(NObject& o) {
    char buffer[NObject::kOptionStringSize];
    return o.OptionString(buffer);
  }
};

TEST_F(DisplayTest, OpenRoundsWidthEntersPaletteModeAndCloseClearsEverything) {
  NDisplay display("d");
  ASSERT_EQ(display.Open("Display Test", 318, 200, 8, 0), 1);
  // The requested width of 318 becomes 320, and the client area follows it; the height is kept.
  EXPECT_EQ(display.width, 320);
  EXPECT_EQ(display.pitch, 320);
  EXPECT_EQ(display.height, 200);
  int32_t cw = 0, ch = 0;
  ASSERT_TRUE(GetClientSize(display.window, &cw, &ch));
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 200);
  // Clip rectangles include their last column and row, hence 319 and 199 for a 320 x 200 area.
  EXPECT_EQ(display.clip, NRect32(0, 0, 319, 199));
  EXPECT_EQ(Options(display), "PALETTE ");
  EXPECT_STREQ(display.name, "Display Test");
  ASSERT_NE(display.deviceContext, nullptr);
  EXPECT_EQ(display.GetDeviceContext(), display.deviceContext);
  ASSERT_NE(display.palette, nullptr);
  EXPECT_EQ(display.deviceContext->SelectedPalette(), display.palette);
  EXPECT_EQ(display.previousPalette, DefaultPalette());
  // The block starts with two 16-bit words, low byte first. The second is the number of entries:
  // bytes 0 and 1 give 0 | (1 << 8) = 256.
  EXPECT_EQ(display.logicalPalette[0] | (display.logicalPalette[1] << 8), 0x300);
  EXPECT_EQ(display.logicalPalette[2] | (display.logicalPalette[3] << 8), 256);
  EXPECT_EQ(GetWindowStyle(display.window) & kStyleThickFrame, 0u);

  // Close sets display.window to null, so the handle is kept to ask about the window afterwards.
  WindowHandle w = display.window;
  EXPECT_EQ(display.Close(), 1);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(display.window, nullptr);
  EXPECT_EQ(display.deviceContext, nullptr);
  EXPECT_EQ(display.width, 0);
  EXPECT_EQ(display.flags, 0u);
  EXPECT_EQ(Options(display), "");
  // Closing a display that is already closed succeeds and does nothing harmful to the cleared
  // fields.
  EXPECT_EQ(display.Close(), 1);
  Message m;
  // Peeking with false leaves the message in the queue; TearDown removes it.
  ASSERT_TRUE(PumpUntil([&] { return PeekMessage(&m, false) && m.message == kMsgQuit; }))
      << "destroying the window posts the quit message";
}

TEST_F(DisplayTest, TrueColourDisplayHasNoPaletteAndRefusesPaletteCalls) {
  NDisplay display;
  ASSERT_EQ(display.Open("t", 64, 48, 16, NDisplay::RESIZABLE), 1);
  EXPECT_EQ(display.flags & NDisplay::PALETTE, 0u);
  EXPECT_EQ(display.palette, nullptr);
  EXPECT_NE(GetWindowStyle(display.window) & kStyleThickFrame, 0u);
  NPalette p;
  // Refusal shows in the return value: null for a whole palette, a colour of zeros for one entry,
  // 0 for the rest.
  EXPECT_EQ(display.PutPalette(&p, 0, 256), nullptr);
  EXPECT_EQ(display.GetPalette(&p, 0, 256), nullptr);
  EXPECT_EQ(display.PutPaletteEntry(3, NColour{1, 2, 3, 4}), (NColour{0, 0, 0, 0}));
  EXPECT_EQ(display.Realize(), 0);
  EXPECT_EQ(display.Unrealize(), 0);
  EXPECT_EQ(SendMessage(display.window, kMsgQueryNewPalette, 0, 0), 0);
  EXPECT_EQ(SendMessage(display.window, kMsgPaletteChanged, 0, 0), 0);
  // Changing the flag alone does not touch the window; UpdateStyle carries it over to the window
  // style.
  display.flags &= ~NDisplay::RESIZABLE;
  display.UpdateStyle();
  EXPECT_EQ(GetWindowStyle(display.window) & kStyleThickFrame, 0u);
  display.Close();
}

TEST_F(DisplayTest, PaletteEntriesGoThroughTheBlockIntoThePlatformPalette) {
  NDisplay display;
  ASSERT_EQ(display.Open("t", 32, 32, 8, 0), 1);
  NPalette source;
  for (int i = 0; i < 256; ++i)
    source.SetRGB(i, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7);
  // Start 10 and count 20 cover entries 10 to 29, so 29 is the last one changed and 30 keeps its
  // old value.
  EXPECT_EQ(display.PutPalette(&source, 10, 20), &source);
  EXPECT_EQ(display.palette->Entry(10).red, 10);
  EXPECT_EQ(display.palette->Entry(29).green, 255 - 29);
  EXPECT_EQ(display.palette->Entry(10).flags, kPaletteNoCollapse);
  EXPECT_EQ(display.palette->Entry(30).red, 0) << "outside the range nothing changes";
  // The caller gets its colour back unchanged, fourth byte 99 included. The platform palette
  // stores its own flags in that place, and reading the entry back below gives 0 there.
  EXPECT_EQ(display.PutPaletteEntry(200, NColour{9, 8, 7, 99}), (NColour{9, 8, 7, 99}));
  EXPECT_EQ(display.palette->Entry(200).blue, 7);
  EXPECT_EQ(display.palette->Entry(200).flags, kPaletteNoCollapse);

  NPalette back;
  // The flag is cleared first, so finding it set afterwards can only come from GetPalette.
  back.flags &= ~NPalette::kStale;
  EXPECT_EQ(display.GetPalette(&back, 0, 256), &back);
  EXPECT_TRUE(back.IsStale());
  // Entry 15 was written as red 15, green 255 - 15 = 240 and blue 7.
  EXPECT_EQ(back.GetColour(15), (NColour{15, 240, 7, 0}));
  EXPECT_EQ(back.GetColour(200), (NColour{9, 8, 7, 0}));

  // Ranges that would run past the 256 entries are refused, not written.
  EXPECT_EQ(display.PutPalette(&source, 250, 10), nullptr);
  // A negative start is refused whole, although entry 0 of the range would exist. In the line
  // above, 250 + 10 = 260 goes past the end.
  EXPECT_EQ(display.PutPalette(&source, -1, 2), nullptr);
  EXPECT_EQ(display.PutPaletteEntry(256, NColour{1, 1, 1, 0}), (NColour{0, 0, 0, 0}));

  EXPECT_EQ(display.Realize(), 1);
  EXPECT_TRUE(display.palette->Realized());
  EXPECT_EQ(display.Unrealize(), 1);
  // Unrealize puts back the palette that was selected in the device context before the display's
  // own.
  EXPECT_EQ(display.deviceContext->SelectedPalette(), display.previousPalette);
  // Palette messages: a change made by this window is ignored, another window's is answered.
  EXPECT_EQ(SendMessage(display.window, kMsgQueryNewPalette, 0, 0), 1);
  // Answering the query selected the display's palette again after Unrealize had taken it out.
  EXPECT_EQ(display.deviceContext->SelectedPalette(), display.palette);
  EXPECT_EQ(SendMessage(display.window, kMsgPaletteChanged,
                        reinterpret_cast<uintptr_t>(display.window), 0),
            0);
  // The first parameter names the window that changed the palette; this value merely has to differ
  // from the display's own handle.
  EXPECT_EQ(SendMessage(display.window, kMsgPaletteChanged, 0x1234, 0), 1);
  EXPECT_EQ(display.Close(), 1);
}

// Opens a probe as Run would have it, without entering the loop: the test pumps instead.
class OpenProbe : public DisplayTest {
 protected:
  // Sets by hand the state that Run would set up: the STARTED flag and a button word of 7. Opening
  // causes events of its own, so these are pumped through and the log is cleared; index 0 is then
  // the first event of the test itself.
  void SetUp() override {
    DisplayTest::SetUp();
    probe = std::make_unique<Probe>("probe");
    probe->flags |= NDisplay::STARTED;
    probe->buttons = 7;
    ASSERT_EQ(probe->Open("probe", 318, 200, 8, NDisplay::RESIZABLE), 1);
    widget = detail::WidgetOf(probe->window);
    ASSERT_NE(widget, nullptr);
    PumpFor(20);
    probe->calls.clear();
  }
  // The probe goes first, while its window class is still registered, so that the base TearDown
  // also drains the messages left by closing its window.
  void TearDown() override {
    probe.reset();
    DisplayTest::TearDown();
  }
  std::unique_ptr<Probe> probe;
  // Belongs to the probe's window, not to the fixture; it must not be used once the window is
  // closed.
  QWidget* widget = nullptr;
};

TEST_F(OpenProbe, KeysAndCharactersReachTheirOperations) {
  QTest::keyClick(widget, 'x');
  QTest::keyClick(widget, Qt::Key_Escape);
  // Input arrives through the queue. Waiting for the second key release ensures that both clicks
  // have been handled completely before the log is read.
  ASSERT_TRUE(PumpUntil([&] { return probe->Count("keyup") >= 2; }));
  // Key events carry the upper-case key code, while the character event between them carries the
  // letter as typed.
  EXPECT_EQ(probe->calls[0], (Call{"keydown", 'X', 0, 0}));
  EXPECT_EQ(probe->calls[1], (Call{"char", 'x', 0, 0}));
  EXPECT_EQ(probe->calls[2], (Call{"keyup", 'X', 0, 0}));
  EXPECT_EQ(probe->Only("keydown").back().a, static_cast<int32_t>(kKeyEscape));
}

// Each button owns two bits, one for down and one for up: left 8 and 1, middle 16 and 2, right 32
// and 4. An event sets its own bit and clears the partner. From 7, a left press gives (7 | 8) & ~1
// = 14 and the release (14 | 1) & ~8 = 7; a right press gives 35, a middle press 21.
TEST_F(OpenProbe, ButtonWordGoesSevenFourteenSevenAndMovesCarryIt) {
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
  QTest::mouseMove(widget, QPoint(30, 40));
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, QPoint(1, 2));
  QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, QPoint(1, 2));
  QTest::mousePress(widget, Qt::MiddleButton, Qt::NoModifier, QPoint(3, 4));
  QTest::mouseRelease(widget, Qt::MiddleButton, Qt::NoModifier, QPoint(3, 4));
  ASSERT_TRUE(PumpUntil([&] { return probe->Count("button") >= 6; }));
  const auto buttons = probe->Only("button");
  const auto words = probe->Only("word");
  ASSERT_EQ(buttons.size(), 6u);
  EXPECT_EQ(buttons[0], (Call{"button", 8, 10, 20}));
  EXPECT_EQ(words[0].a, 14);
  EXPECT_EQ(buttons[1], (Call{"button", 1, 30, 40}));
  EXPECT_EQ(words[1].a, 7);
  EXPECT_EQ(buttons[2].a, 32);
  EXPECT_EQ(words[2].a, (7 | 32) & ~4);
  EXPECT_EQ(buttons[3].a, 4);
  EXPECT_EQ(buttons[4].a, 16);
  EXPECT_EQ(words[4].a, (7 | 16) & ~2);
  EXPECT_EQ(buttons[5].a, 2);
  EXPECT_EQ(words[5].a, 7);
  // The number of move events is not fixed, so the test looks for one at the target that carries
  // the word of the held left button.
  bool dragSeen = false;
  for (const Call& c : probe->Only("move")) dragSeen = dragSeen || c == Call{"move", 14, 30, 40};
  EXPECT_TRUE(dragSeen);
  EXPECT_EQ(probe->mouseX, 3);
  EXPECT_EQ(probe->mouseY, 4);
}

TEST_F(OpenProbe, MousePositionIsUnsigned16Bit) {
  // 0xFFFF is -1 as a signed 16-bit number. The position is not sign-extended, so it becomes
  // 65535.
  SendMessage(probe->window, kMsgLeftButtonDown, kMouseLeft, MakeLongParam(0xFFFF, 5));
  EXPECT_EQ(probe->mouseX, 65535) << "a position left of the window arrives as a large x";
  EXPECT_EQ(probe->mouseY, 5);
}

TEST_F(OpenProbe, SizeFollowsTheClipRuleAndMinimisedIsMinusOne) {
  ASSERT_TRUE(SetClientSize(probe->window, 200, 100));
  ASSERT_TRUE(PumpUntil([&] { return probe->Saw("size"); }));
  // The latest size counts, since more than one size event may arrive on the way.
  EXPECT_EQ(probe->Only("size").back(), (Call{"size", 200, 100, 0}));
  EXPECT_EQ(probe->width, 200);
  EXPECT_EQ(probe->pitch, 200);
  // The clip is the new size less one at the far edges, and the device context must hold the same
  // rectangle.
  EXPECT_EQ(probe->clip, NRect32(0, 0, 199, 99));
  ASSERT_NE(probe->deviceContext->ClipRect(), nullptr);
  EXPECT_EQ(probe->deviceContext->ClipRect()->x1, 199);
  EXPECT_EQ(probe->deviceContext->ClipRect()->y1, 99);

  // A minimised window still reports its size, as 0 x 0, but the clip becomes -1 at all four edges
  // rather than starting at 0.
  SendMessage(probe->window, kMsgSize, kSizeMinimized, MakeLongParam(0, 0));
  EXPECT_EQ(probe->Only("size").back(), (Call{"size", 0, 0, 0}));
  EXPECT_EQ(probe->clip, NRect32(-1, -1, -1, -1));
  EXPECT_EQ(probe->deviceContext->ClipRect()->x0, -1);
}

TEST_F(OpenProbe, ActivationTimerPaintEraseAndUserMessage) {
  SendMessage(probe->window, kMsgActivate, kActivateClick, 0);
  SendMessage(probe->window, kMsgActivate, kActivateInactive, 0);
  // The activation state is in the low 16 bits. The extra bit above them must not stop this from
  // counting as an activation, which makes two with the click.
  SendMessage(probe->window, kMsgActivate, kActivateActive | 0x10000, 0);
  EXPECT_EQ(probe->Count("activate"), 2);
  EXPECT_EQ(probe->Count("deactivate"), 1);
  EXPECT_EQ(SendMessage(probe->window, kMsgEraseBackground, 0, 0), 1);
  EXPECT_EQ(probe->deviceContext->Pixel(5, 5), 0u) << "the erase is swallowed, nothing is drawn";
  // The operation returns 1, yet the sender of a user message gets 0.
  EXPECT_EQ(SendMessage(probe->window, NDisplay::kUserMessage, 0, 0), 0);
  EXPECT_EQ(probe->Count("user"), 1);
  // Unlike the messages sent directly above, the paint comes through the queue and needs pumping.
  InvalidateWindow(probe->window, true);
  ASSERT_TRUE(PumpUntil([&] { return probe->Saw("paint"); }));
  EXPECT_EQ(probe->SetTimerInterval(5), 5);
  EXPECT_EQ(probe->timerInterval, 5);
  ASSERT_TRUE(PumpUntil([&] { return probe->Count("timer") >= 2; }));
  EXPECT_EQ(probe->Only("timer")[0], (Call{"timer", 0, 0, 0}));
  EXPECT_EQ(probe->SetTimerInterval(0), 0);
  // The count is taken after the timer is stopped. Pumping for 30, against the earlier interval of
  // 5, would let further ticks show if it were still running.
  const int ticks = probe->Count("timer");
  PumpFor(30);
  EXPECT_EQ(probe->Count("timer"), ticks);
}

// Suspensions are counted: two Suspend calls bring the count to 2, so 'b', sent after one Resume,
// is still not passed on, and 'c', after the second, is. OnSuspend runs just for the first Suspend
// and OnResume for the last Resume, which gives three log entries in all.
TEST_F(OpenProbe, SuspendedDisplayLeavesEventsToDefaultHandling) {
  EXPECT_EQ(probe->Suspend(), 1);
  EXPECT_EQ(probe->Suspend(), 1);
  SendMessage(probe->window, kMsgChar, 'a', 0);
  SendMessage(probe->window, NDisplay::kUserMessage, 0, 0);
  EXPECT_EQ(probe->Resume(), 1);
  SendMessage(probe->window, kMsgChar, 'b', 0);
  EXPECT_EQ(probe->Resume(), 1);
  SendMessage(probe->window, kMsgChar, 'c', 0);
  std::vector<Call> expected{{"suspend", 0, 0, 0}, {"resume", 0, 0, 0}, {"char", 'c', 0, 0}};
  EXPECT_EQ(probe->calls, expected);
  // An unmatched Resume changes nothing: the display keeps answering.
  EXPECT_EQ(probe->Resume(), 1);
  // The count stops at 0. At -1, the next Suspend would merely bring it back to 0 and not suspend
  // anything.
  EXPECT_EQ(probe->suspendCount, 0);
  SendMessage(probe->window, kMsgChar, 'd', 0);
  EXPECT_EQ(probe->calls.back(), (Call{"char", 'd', 0, 0}));
}

TEST_F(OpenProbe, CloseRequestOnlyActsWhileStarted) {
  // Without STARTED the close request reaches neither OnExit nor the default handling that would
  // destroy the window.
  probe->flags &= ~NDisplay::STARTED;
  SendMessage(probe->window, kMsgClose, 0, 0);
  EXPECT_FALSE(probe->Saw("exit"));
  EXPECT_TRUE(IsWindow(probe->window)) << "the display never destroys on a close request itself";
  probe->flags |= NDisplay::STARTED;
  probe->suspendCount = 0;
  // Kept because the successful exit closes the display and clears its window field.
  WindowHandle w = probe->window;
  SendMessage(w, kMsgClose, 0, 0);
  EXPECT_TRUE(probe->Saw("exit"));
  EXPECT_FALSE(IsWindow(w)) << "OnExit closed the display";
  EXPECT_EQ(probe->flags & NDisplay::STARTED, 0u);
}

// A suspended display does not see the close request, so OnExit is skipped and the default
// handling destroys the window. The quit message must come from the destruction itself, or the
// loop would wait forever.
TEST_F(OpenProbe, ClosingWhileSuspendedStillEndsTheLoop) {
  probe->Suspend();
  WindowHandle w = probe->window;
  SendMessage(w, kMsgClose, 0, 0);
  EXPECT_FALSE(probe->Saw("exit"));
  EXPECT_FALSE(IsWindow(w)) << "default handling destroys the window";
  Message m;
  ASSERT_TRUE(PumpUntil([&] { return PeekMessage(&m, false) && m.message == kMsgQuit; }));
}

TEST_F(OpenProbe, AnActiveDisplayIsDeactivatedWhileItCloses) {
  // Whether a new window becomes active depends on the platform, and an inactive one has nothing
  // to be deactivated from.
  if (GetActiveWindow() != probe->window)
    GTEST_SKIP() << "the platform did not activate the window";
  probe->Close();
  // No pumping happens in between, so the deactivation must arrive during Close.
  EXPECT_TRUE(probe->Saw("deactivate"));
}

TEST_F(OpenProbe, BlockCopyReachesTheWindowSurfacePixelForPixel) {
  // An 8-bit block through its colour table and a 16-bit 5-6-5 block, read back from the
  // device context and from what the screen window paints.
  uint8_t table[256 * 4];
  for (int i = 0; i < 256; ++i) {
    table[i * 4 + 0] = static_cast<uint8_t>(i);        // blue
    table[i * 4 + 1] = static_cast<uint8_t>(255 - i);  // green
    table[i * 4 + 2] = static_cast<uint8_t>(i / 2);    // red
    table[i * 4 + 3] = 0;
  }
  std::vector<uint8_t> indices(64 * 32);
  // Steps of 7 run through all 256 values before repeating, because 7 and 256 share no factor. The
  // 2048 pixels thus use each table entry eight times.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i * 7);
  NPixelBlock block8{indices.data(), 64, 32, 64, 8, table};
  ASSERT_EQ(probe->deviceContext->BitBlt(0, 0, 64, 32, block8, 0, 0, NROP_SRCCOPY), 1);
  std::vector<uint16_t> words(16 * 8, 0xF81F);  // pure red + pure blue
  // The pitch is in bytes: 16 pixels of two bytes make 32. A 16-bit block needs no colour table.
  NPixelBlock block16{words.data(), 16, 8, 32, 16, nullptr};
  ASSERT_EQ(probe->deviceContext->BitBlt(100, 50, 16, 8, block16, 0, 0, NROP_SRCCOPY), 1);
  PumpFor(20);
  const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Guards the pixel reads below, which go as far as column 116.
  ASSERT_GE(shown.width(), 120);
  int wrong = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t v = indices[static_cast<size_t>(y * 64 + x)];
      // Index 100 has red 50, green 155 and blue 100, so 0x329B64 is expected.
      const uint32_t expected =
          (static_cast<uint32_t>(v / 2) << 16) | (static_cast<uint32_t>(255 - v) << 8) | v;
      wrong += probe->deviceContext->Pixel(x, y) != expected;
      // The mask drops the alpha byte that QImage keeps in the top bits. Mismatches are counted,
      // so a broken copy gives one failure instead of thousands.
      wrong += (shown.pixel(x, y) & 0xFFFFFFu) != expected;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(probe->deviceContext->Pixel(100, 50), 0xFF00FFu);
  // The block covers columns 100 to 115 and rows 50 to 57. This is its last pixel, and the next
  // one to the right must still be black.
  EXPECT_EQ(shown.pixel(115, 57) & 0xFFFFFFu, 0xFF00FFu);
  EXPECT_EQ(shown.pixel(116, 57) & 0xFFFFFFu, 0u);
}

TEST_F(OpenProbe, PresentedFramesOfEveryDepthReachTheWindowPixelForPixel) {
  // Expected surface colour of a frame pixel: 8-bit through the colour table, 15/16-bit
  // channels widened by repeating their top bits, 32-bit as it is.
  auto widen5 = [](uint32_t c) { return (c << 3) | (c >> 2); };
  // Repeating the top bits maps the full value to 255: 63 gives 252 | 3. A plain shift would stop
  // at 252, or at 248 for five bits.
  auto widen6 = [](uint32_t c) { return (c << 2) | (c >> 4); };
  NPalette colours;
  for (int i = 0; i < 256; ++i)
    colours.SetRGB(i, static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i),
                   static_cast<uint8_t>(i * 3));
  for (int depth : {8, 15, 16, 32}) {
    NFrame frame(probe.get());
    // The frame has the size of the client area, whose width was rounded from 318 to 320, so the
    // loops below compare the whole window.
    ASSERT_EQ(frame.Create(320, 200, depth), 1) << depth;
    if (depth == 8) frame.SetColours(&colours, 0, 256);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        frame.SetPixel(x, y, static_cast<uint32_t>((x * 7 + y * 131) * 2654435761u));
    ASSERT_EQ(frame.Present(probe.get(), 0, 0), 1);
    PumpFor(10);
    const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // The expected colour starts from what the frame stored, since the pattern value written
        // has more bits than the smaller depths can hold.
        const uint32_t v = frame.GetPixel(x, y);
        uint32_t expected;
        if (depth == 8) {
          const NColour c = colours.GetColour(static_cast<int>(v));
          expected = (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
        } else if (depth == 15) {
          // Five bits for each channel, red at bit 10.
          expected = widen5((v >> 10) & 31) << 16 | widen5((v >> 5) & 31) << 8 | widen5(v & 31);
        } else if (depth == 16) {
          // Green has six bits here, which moves red up to bit 11 and calls for the other
          // widening.
          expected = widen5((v >> 11) & 31) << 16 | widen6((v >> 5) & 63) << 8 | widen5(v & 31);
        } else {
          expected = v & 0xFFFFFFu;
        }
        wrong += probe->deviceContext->Pixel(x, y) != expected;
        wrong += (shown.pixel(x, y) & 0xFFFFFFu) != expected;
      }
    EXPECT_EQ(wrong, 0) << "depth " << depth;
  }
  // A frame can be created without a display; Present then fails because the closed target has no
  // device context, not because of the frame.
  NFrame orphan(nullptr);
  ASSERT_EQ(orphan.Create(8, 8, 8), 1);
  NDisplay closed;
  EXPECT_EQ(orphan.Present(&closed, 0, 0), 0) << "a display without a device context";
}

// The message loop: Run, Quit, a second Run, the close request and the destroy event.
TEST_F(DisplayTest, RunEndsThroughQuitAndASecondRunReturnsAtOnce) {
  Probe probe("probe");
  EXPECT_EQ(probe.Quit(), 0) << "Quit before Run";
  // The loop ends on the third tick, after the first one has tried the nested Run.
  probe.quitAfterTicks = 2;
  EXPECT_EQ(probe.Run(42), 1);
  EXPECT_EQ(probe.Only("init")[0].a, 42);
  // The nested Run reports 1 without a second OnInit, as the count of "init" shows; its argument 5
  // is never logged.
  EXPECT_EQ(probe.secondRun, 1);
  EXPECT_EQ(probe.Count("init"), 1);
  EXPECT_TRUE(probe.Saw("exit"));
  EXPECT_EQ(probe.window, nullptr);
  EXPECT_EQ(probe.buttons, 7u);
}

TEST_F(DisplayTest, RunReturnsZeroWhenInitFails) {
  Probe probe;
  probe.initResult = 0;
  EXPECT_EQ(probe.Run(0), 0);
}

TEST_F(DisplayTest, QuitKeepsRunningWhenExitFails) {
  Probe probe;
  // Set by hand, since Run is not called here; without it Quit would return 0 before asking
  // OnExit, as the test of Quit before Run expects.
  probe.flags |= NDisplay::STARTED;
  probe.exitResult = 0;
  EXPECT_EQ(probe.Quit(), 0);
  EXPECT_NE(probe.flags & NDisplay::STARTED, 0u);
  Message m;
  // Other messages may wait in the queue; what matters is that a refused exit has not put a quit
  // message at its head.
  EXPECT_FALSE(PeekMessage(&m, false) && m.message == kMsgQuit);
}

// Ends its own window from within OnInit, before Run has begun to wait for messages, so the loop
// has to notice an end that was asked for early.
class ClosingProbe : public Probe {
 public:
  using Probe::Probe;
  bool destroyInstead = false;
  int32_t OnInit(int32_t argument) override {
    Probe::OnInit(argument);
    // Ask the screen window to close, as the user would.
    if (destroyInstead)
      DestroyWindow(window);
    else
      detail::WidgetOf(window)->close();
    return 1;
  }
};

TEST_F(DisplayTest, LoopEndsWhenTheUserClosesTheWindowOrItIsDestroyed) {
  for (bool destroy : {false, true}) {
    ClosingProbe probe;
    probe.destroyInstead = destroy;
    EXPECT_EQ(probe.Run(0), 1);
    // Closing asks the application through OnExit, while destroying goes past it. In the second
    // case nothing clears STARTED, so the flag is still set after Run returns.
    EXPECT_EQ(probe.Saw("exit"), !destroy);
    EXPECT_EQ(probe.flags & NDisplay::STARTED, destroy ? NDisplay::STARTED : 0u);
  }
}

TEST_F(DisplayTest, DefaultNamesAndOptionStrings) {
  NDisplay display;
  NApplication application;
  display.DefaultName();
  application.DefaultName();
  EXPECT_STREQ(display.name, "display");
  EXPECT_STREQ(application.name, "application");
  application.flags = NDisplay::STARTED | NDisplay::PALETTE;
  // PALETTE is set as well but does not appear: the application's text names STARTED alone, while
  // the display's names PALETTE. Each name is followed by a space.
  EXPECT_EQ(Options(application), "STARTED ");
  display.flags = NDisplay::PALETTE;
  EXPECT_EQ(Options(display), "PALETTE ");
  // These flags were set by hand with no window or palette behind them, so they are cleared before
  // the destructors run.
  application.flags = 0;
  display.flags = 0;
}

}  // namespace

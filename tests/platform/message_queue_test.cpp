// The thread queue: ordering, quit, cross-thread posting, key translation, timers and the
// translation of screen input into messages.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"
#include "platform/window_internal_p.h"
#include "support/message_pump.h"

using namespace platform;

namespace {

using nerix_test::PumpFor;
using nerix_test::PumpUntil;

// Log shared by the procedure and the tests. It is global because a window procedure is a plain
// function with no object to write to, and the captureless lambdas given to PumpUntil can still
// read it.
std::vector<Message> g_got;

// Records what reaches the window, then lets DefWindowProc act on it. Paint, erase and creation
// messages are left out, so a repaint cannot spoil a check on g_got.back() or on an empty log. The
// last two fields of Message are set to 0 because a procedure does not receive them.
intptr_t LoggingProc(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second) {
  if (message != kMsgPaint && message != kMsgEraseBackground && message != kMsgNcCreate &&
      message != kMsgCreate)
    g_got.push_back(Message{window, message, first, second, 0, 0});
  return DefWindowProc(window, message, first, second);
}

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_got.clear();
    WindowClass c;
    c.name = "QUEUETEST";
    c.procedure = LoggingProc;
    ASSERT_NE(RegisterClass(c), 0u);
    window = CreateWindow(0, "QUEUETEST", "queue", kStyleCaption | kStyleSystemMenu, 0, 0, 100, 80,
                          nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Messages left over from creation are dispatched first and the log is cleared after, so a
    // test starts with both the queue and the log empty.
    Drain();
    g_got.clear();
  }
  void TearDown() override {
    DestroyWindow(window);
    // A quit or a late message left here would be read by the next test on the same thread.
    Drain();
    UnregisterClass("QUEUETEST");
  }
  // Empties the queue, quit messages included.
  static void Drain() {
    Message m;
    while (PeekMessage(&m, true)) {
      if (m.message != kMsgQuit) DispatchMessage(m);
    }
  }
  // Strict comparison: a message equal to the limit is left out.
  std::vector<uint32_t> Numbers(uint32_t below = 0xFFFFFFFF) const {
    std::vector<uint32_t> n;
    for (const Message& m : g_got)
      if (m.message < below) n.push_back(m.message);
    return n;
  }
  WindowHandle window = nullptr;
};

TEST_F(QueueTest, PostedMessagesComeInOrderAndQuitAfterThem) {
  PostMessage(window, kMsgUserBase + 1, 10, 20);
  // Posted second on purpose. If quit were queued like an ordinary message, the next-to-last
  // GetMessage below would return 0 instead of delivering kMsgUserBase + 2.
  PostQuitMessage(3);
  PostMessage(window, kMsgUserBase + 2, 0, 0);
  Message m;
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.message, kMsgUserBase + 1);
  EXPECT_EQ(m.first, 10u);
  EXPECT_EQ(m.second, 20);
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.message, kMsgUserBase + 2);
  ASSERT_EQ(GetMessage(&m), 0) << "quit ends the loop once posted messages are gone";
  EXPECT_EQ(static_cast<int>(m.first), 3);
  // A null target gives -1, a third result besides 1 and 0, so a loop has to compare with 1 and
  // not just test for nonzero.
  EXPECT_EQ(GetMessage(nullptr), -1);
}

TEST_F(QueueTest, PostFromAnotherThreadWakesAWaitingLoop) {
  // The handle is copied into the lambda, so the thread never touches the fixture.
  std::thread poster([w = window] {
    // The delay gives the main thread time to be waiting inside GetMessage, so the posts have to
    // wake it and not merely fill a queue it has yet to read.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int i = 0; i < 100; ++i) PostMessage(w, kMsgUserBase + 5, static_cast<uintptr_t>(i), 0);
  });
  int received = 0;
  Message m;
  bool ordered = true;
  while (received < 100 && GetMessage(&m) == 1) {
    if (m.message != kMsgUserBase + 5) continue;
    // The posts carry 0 to 99, so the count received so far is also the next expected value. One
    // swap or gap leaves ordered false for good.
    ordered = ordered && m.first == static_cast<uintptr_t>(received);
    ++received;
  }
  poster.join();
  EXPECT_EQ(received, 100);
  EXPECT_TRUE(ordered);
}

TEST_F(QueueTest, TranslatedCharacterComesRightAfterItsKey) {
  ShowWindow(window, kShowNormal);
  QWidget* widget = detail::WidgetOf(window);
  ASSERT_NE(widget, nullptr);
  QTest::keyClick(widget, Qt::Key_X);
  QTest::keyClick(widget, 'D', Qt::ShiftModifier);
  // Key-up is the last message of a click, so two of them mean both clicks are in the log.
  ASSERT_TRUE(PumpUntil([] {
    return std::count_if(g_got.begin(), g_got.end(),
                         [](const Message& m) { return m.message == kMsgKeyUp; }) >= 2;
  }));
  std::vector<Message> keys;
  for (const Message& m : g_got)
    if (m.message >= kMsgKeyDown && m.message <= kMsgChar) keys.push_back(m);
  ASSERT_GE(keys.size(), 6u);
  // The key message carries the key, 'X' whatever the Shift state, while the character message
  // carries the text, 'x' without Shift.
  EXPECT_EQ(keys[0].message, kMsgKeyDown);
  EXPECT_EQ(keys[0].first, static_cast<uintptr_t>('X'));
  EXPECT_EQ(keys[1].message, kMsgChar);
  EXPECT_EQ(keys[1].first, static_cast<uintptr_t>('x'));
  EXPECT_EQ(keys[2].message, kMsgKeyUp);
  // The second click is searched for its character only, so its place in the list is left open.
  bool sawCapitalD = false;
  for (const Message& m : keys)
    sawCapitalD = sawCapitalD || (m.message == kMsgChar && m.first == 'D');
  EXPECT_TRUE(sawCapitalD);
}

TEST_F(QueueTest, MouseInputBecomesButtonAndMoveMessagesWithPackedPosition) {
  ShowWindow(window, kShowNormal);
  QWidget* widget = detail::WidgetOf(window);
  ASSERT_NE(widget, nullptr);
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(12, 34));
  QTest::mouseMove(widget, QPoint(20, 40));
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
  QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
  QTest::mouseClick(widget, Qt::MiddleButton, Qt::NoModifier, QPoint(7, 8));
  // The middle button's release is the last input sent, so seeing it at the back means everything
  // before it has arrived.
  ASSERT_TRUE(
      PumpUntil([] { return !g_got.empty() && g_got.back().message == kMsgMiddleButtonUp; }));
  std::vector<Message> mouse;
  for (const Message& m : g_got)
    if (m.message >= kMsgMouseMove && m.message <= kMsgMiddleButtonUp) mouse.push_back(m);
  ASSERT_FALSE(mouse.empty());
  // The first mouse entry must be the press itself, with x 12 and y 34 packed into the second
  // parameter.
  EXPECT_EQ(mouse.front().message, kMsgLeftButtonDown);
  EXPECT_EQ(mouse.front().second, MakeLongParam(12, 34));
  // Moves are dropped, so the number of them does not affect the order check.
  std::vector<uint32_t> order;
  for (const Message& m : mouse)
    if (m.message != kMsgMouseMove) order.push_back(m.message);
  EXPECT_EQ(order,
            (std::vector<uint32_t>{kMsgLeftButtonDown, kMsgLeftButtonUp, kMsgRightButtonDown,
                                   kMsgRightButtonUp, kMsgMiddleButtonDown, kMsgMiddleButtonUp}));
  // Flag and position must match in the same message: a move to (20, 40) logged after the release
  // would lack the flag.
  bool dragged = false;
  for (const Message& m : mouse)
    dragged = dragged || (m.message == kMsgMouseMove && (m.first & kMouseLeft) &&
                          m.second == MakeLongParam(20, 40));
  EXPECT_TRUE(dragged) << "a move with the button held carries the button flag";
}

TEST_F(QueueTest, TimerHoldsAtMostOnePendingTickAndStopsWhenKilled) {
  // Zero is a valid timer number, yet success still returns nonzero.
  ASSERT_NE(SetTimer(window, 0, 10), 0u);
  // Let several periods pass without reading the queue: the ticks merge into one.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // Each processEvents call lets a due timer fire without the message queue being read. Two rounds
  // give a second tick the chance to pile up.
  QCoreApplication::processEvents();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  QCoreApplication::processEvents();
  Drain();
  int ticks = 0;
  for (const Message& m : g_got) ticks += m.message == kMsgTimer;
  EXPECT_EQ(ticks, 1);
  g_got.clear();
  // Once the pending tick has been read, the timer must deliver again.
  ASSERT_TRUE(PumpUntil([] { return !g_got.empty() && g_got.back().message == kMsgTimer; }));
  EXPECT_EQ(g_got.back().first, 0u);
  EXPECT_TRUE(KillTimer(window, 0));
  EXPECT_FALSE(KillTimer(window, 0));
  g_got.clear();
  PumpFor(50);
  EXPECT_TRUE(Numbers().empty());
  EXPECT_EQ(SetTimer(window, 1, 0), 0u) << "a zero period starts nothing";
}

TEST_F(QueueTest, DestroyingAWindowDropsItsTimers) {
  ASSERT_NE(SetTimer(window, 4, 5), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Gives a tick the chance to be pending already when the window goes, so neither that one nor a
  // later one may show up.
  QCoreApplication::processEvents();
  DestroyWindow(window);
  // Cleared after DestroyWindow, because destruction itself sends messages to the logging
  // procedure.
  g_got.clear();
  PumpFor(30);
  EXPECT_TRUE(Numbers().empty());
}

TEST_F(QueueTest, ResizeAndActivationReachTheProcedure) {
  SetWindowStyle(window, kStyleCaption | kStyleSystemMenu | kStyleThickFrame);
  ShowWindow(window, kShowNormal);
  ASSERT_TRUE(PumpUntil([] {
    return std::any_of(g_got.begin(), g_got.end(), [](const Message& m) {
      return m.message == kMsgActivate && m.first == kActivateActive;
    });
  }));
  // Forgets sizes reported while showing, so the match below has to come from SetClientSize.
  g_got.clear();
  ASSERT_TRUE(SetClientSize(window, 150, 70));
  ASSERT_TRUE(PumpUntil([] {
    return std::any_of(g_got.begin(), g_got.end(), [](const Message& m) {
      return m.message == kMsgSize && m.second == MakeLongParam(150, 70);
    });
  }));
  int32_t w = 0, h = 0;
  GetClientSize(window, &w, &h);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 70);
  // The drawing surface must follow the resize, not stay at the 100 pixels asked for at creation.
  EXPECT_EQ(GetDC(window)->SurfaceWidth(), 150);
}

}  // namespace

// Key translation: toolkit key codes to the virtual-key codes callers compare against.
#include "platform/window_keys_p.h"

#include "platform/messages.h"

namespace platform::detail {

// Tries the contiguous key ranges first, then a table of single keys, and last the character the
// event typed; a key that passes all three yields 0. The mouse side folds held buttons and
// modifiers into one flag word. Neither function keeps state, so the result depends on the
// arguments alone.
uint32_t VirtualKeyOf(const QKeyEvent* event) {
  int key = event->key();
  // Works by offset from the start of the range: Qt::Key_C gives 'A' + 2, which is 'C', with or
  // without Shift.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // Qt uses the same key code for both digit rows, so only the modifier tells them apart: 7
    // gives kKeyNumpad0 + 7 on the keypad and '7' elsewhere.
    if (event->modifiers() & Qt::KeypadModifier)
      return kKeyNumpad0 + static_cast<uint32_t>(key - Qt::Key_0);
    return static_cast<uint32_t>('0' + (key - Qt::Key_0));
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return kKeyF1 + static_cast<uint32_t>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return kKeyBack;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab; callers see the same Tab code for both.
    case Qt::Key_Backtab:
      return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyReturn;
    case Qt::Key_Shift:
      return kKeyShift;
    case Qt::Key_Control:
      return kKeyControl;
    case Qt::Key_Alt:
      return kKeyMenu;
    case Qt::Key_Pause:
      return kKeyPause;
    case Qt::Key_CapsLock:
      return kKeyCapital;
    case Qt::Key_Escape:
      return kKeyEscape;
    case Qt::Key_Space:
      return kKeySpace;
    case Qt::Key_PageUp:
      return kKeyPrior;
    case Qt::Key_PageDown:
      return kKeyNext;
    case Qt::Key_End:
      return kKeyEnd;
    case Qt::Key_Home:
      return kKeyHome;
    case Qt::Key_Left:
      return kKeyLeft;
    case Qt::Key_Up:
      return kKeyUp;
    case Qt::Key_Right:
      return kKeyRight;
    case Qt::Key_Down:
      return kKeyDown;
    case Qt::Key_Insert:
      return kKeyInsert;
    case Qt::Key_Delete:
      return kKeyDelete;
    case Qt::Key_Asterisk:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeyMultiply : 0xBB;
    case Qt::Key_Plus:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeyAdd : 0xBB;
    case Qt::Key_Minus:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeySubtract : 0xBD;
    case Qt::Key_Period:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeyDecimal : 0xBE;
    case Qt::Key_Slash:
      return (event->modifiers() & Qt::KeypadModifier) ? kKeyDivide : 0xBF;
    case Qt::Key_Comma:
      return 0xBC;
    default:
      break;
  }
  // Other printable keys report their character's code, which is what callers compare.
  QString text = event->text();
  // Only the first UTF-16 unit counts, and only from 0x20 to 0x7E: '[' gives 0x5B, while 'é' fails
  // the range and ends as 0.
  if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() < 0x7F)
    return static_cast<uint32_t>(text.at(0).toUpper().unicode());
  return 0;
}

uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  uint32_t flags = 0;
  if (buttons & Qt::LeftButton) flags |= kMouseLeft;
  if (buttons & Qt::RightButton) flags |= kMouseRight;
  if (buttons & Qt::MiddleButton) flags |= kMouseMiddle;
  if (modifiers & Qt::ShiftModifier) flags |= kMouseShift;
  if (modifiers & Qt::ControlModifier) flags |= kMouseControl;
  return flags;
}

}  // namespace platform::detail

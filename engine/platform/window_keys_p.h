// Private to engine/platform: translation of toolkit key and mouse events into the virtual-key
// codes and mouse flags of window messages.
#pragma once

#include <QKeyEvent>

#include <cstdint>

namespace platform::detail {

// The virtual-key code of a key event; 0 for keys that have none.
uint32_t VirtualKeyOf(const QKeyEvent* event);
// The mouse-message flag word of held buttons and modifier keys.
uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

}  // namespace platform::detail

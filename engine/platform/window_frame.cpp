/*
 * Changes the title and full-screen state of a window through its Qt widget, after the usual
 * handle and thread check.
 */
#include "platform/window_frame.h"

#include <QString>
#include <QWidget>

#include "platform/window_internal_p.h"

namespace platform {

bool SetWindowTitle(WindowHandle window, const std::string& title) {
  detail::WindowRecord* record = detail::FindWindow(window);
  if (!record) return false;
  // Stored even without a widget, because ShowWindow applies the record's title when it creates
  // one.
  record->title = title;
  if (QWidget* widget = detail::WidgetOf(window))
    widget->setWindowTitle(QString::fromStdString(title));
  return true;
}

bool SetWindowFullScreen(WindowHandle window, bool on) {
  QWidget* widget = detail::FindWindow(window) ? detail::WidgetOf(window) : nullptr;
  if (!widget) return false;
  if (on)
    widget->showFullScreen();
  else
    widget->showNormal();
  return true;
}

bool IsWindowFullScreen(WindowHandle window) {
  QWidget* widget = detail::FindWindow(window) ? detail::WidgetOf(window) : nullptr;
  return widget && widget->isFullScreen();
}

}  // namespace platform

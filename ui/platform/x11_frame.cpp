#include "ui/platform/x11_frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvt7::ui {

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* Connection() {
  if (QGuiApplication::platformName() != QLatin1StringView("xcb")) return nullptr;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A property of 32-bit items (atoms, cardinals, window ids).
std::vector<std::uint32_t> Property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

std::string PropertyText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
  if (!reply || reply->format != 8) return {};
  const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(text, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

xcb_window_t Root(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The name under which the running window manager identifies itself.
std::string WindowManagerName(xcb_connection_t* c) {
  const std::vector<std::uint32_t> check =
      Property32(c, Root(c), Atom(c, "_NET_SUPPORTING_WM_CHECK"));
  if (check.empty()) return {};
  return PropertyText(c, check.front(), Atom(c, "_NET_WM_NAME"));
}

bool Supports(xcb_connection_t* c, xcb_atom_t feature) {
  for (const std::uint32_t atom : Property32(c, Root(c), Atom(c, "_NET_SUPPORTED"))) {
    if (atom == feature) return true;
  }
  return false;
}

// Motif window manager hints: which functions and decorations the window has.
constexpr std::uint32_t kMwmHintsFunctions = 1U << 0;
constexpr std::uint32_t kMwmHintsDecorations = 1U << 1;
constexpr std::uint32_t kMwmFuncResize = 1U << 1;
constexpr std::uint32_t kMwmFuncMove = 1U << 2;
constexpr std::uint32_t kMwmFuncClose = 1U << 5;
constexpr std::uint32_t kMwmDecorBorder = 1U << 1;
constexpr std::uint32_t kMwmDecorResizeHandle = 1U << 2;
constexpr std::uint32_t kMwmDecorTitle = 1U << 3;
constexpr std::uint32_t kMwmDecorMenu = 1U << 4;

// The frame as the platform knows it: on X11 none before the window is first
// mapped.
QMargins PlatformFrame(const QWidget* window) {
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

}  // namespace

void AskForToolFrame(QWidget* window, bool resizable) {
  xcb_connection_t* c = Connection();
  if (c == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window->winId());

  // Most window managers draw the buttons that these hints leave in.
  const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
  const std::uint32_t hints[5] = {
      kMwmHintsFunctions | kMwmHintsDecorations,
      kMwmFuncMove | kMwmFuncClose | (resizable ? kMwmFuncResize : 0),
      kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu | (resizable ? kMwmDecorResizeHandle : 0), 0,
      0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, hints);

  // Openbox takes no minimise or maximise function from those hints and
  // leaves both buttons out only for some window types; a toolbar is the
  // one of them that keeps a title bar with a close button. The types that Qt
  // set stay behind it for every other reader.
  if (WindowManagerName(c) == "Openbox") {
    const xcb_atom_t type = Atom(c, "_NET_WM_WINDOW_TYPE");
    std::vector<std::uint32_t> types = Property32(c, id, type);
    types.insert(types.begin(), Atom(c, "_NET_WM_WINDOW_TYPE_TOOLBAR"));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(types.size()), types.data());
  }
  xcb_flush(c);
}

void KeepAboveOwner(QWidget* window, QWidget* owner) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || owner == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const auto owner_id = static_cast<xcb_window_t>(owner->window()->winId());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                      1, &owner_id);
  xcb_flush(c);
}

QMargins FrameExtents(QWidget* window) {
  xcb_connection_t* c = Connection();
  if (c == nullptr) return PlatformFrame(window);
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  const auto margins = [](const std::vector<std::uint32_t>& v) {
    return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                    static_cast<int>(v[3]));
  };
  std::vector<std::uint32_t> known = Property32(c, id, extents);
  if (known.size() == 4) return margins(known);

  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  if (!Supports(c, request)) return PlatformFrame(window);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(c, 0, Root(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  // The window manager answers by setting the property, at once as a rule;
  // a window manager that does not answer costs a fifth of a second.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < end) {
    known = Property32(c, id, extents);
    if (known.size() == 4) return margins(known);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return PlatformFrame(window);
}

}  // namespace kvt7::ui

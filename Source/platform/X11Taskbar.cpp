#include "platform/X11Taskbar.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/X11Connection.h"

bool SetX11SkipTaskbar(std::uint32_t Window, bool Skip, bool Mapped) {
  const TX11Connection Connection;
  xcb_connection_t* C = Connection.Xcb();
  if (!Connection || Window == 0)
    return false;
  const xcb_atom_t State = Connection.InternAtom("_NET_WM_STATE");
  const xcb_atom_t SkipTaskbar = Connection.InternAtom("_NET_WM_STATE_SKIP_TASKBAR");
  if (State == XCB_ATOM_NONE || SkipTaskbar == XCB_ATOM_NONE)
    return false;

  if (Mapped) {
    xcb_client_message_event_t Event{};
    Event.response_type = XCB_CLIENT_MESSAGE;
    Event.format = 32;
    Event.window = Window;
    Event.type = State;
    Event.data.data32[0] = Skip ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    Event.data.data32[1] = SkipTaskbar;
    Event.data.data32[3] = 1;  // from a normal application
    xcb_send_event(C, 0, Connection.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&Event));
  } else {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> Reply(
        xcb_get_property_reply(C, xcb_get_property(C, 0, Window, State, XCB_ATOM_ATOM, 0, 1024),
                               nullptr),
        &std::free);
    std::vector<xcb_atom_t> Atoms;
    if (Reply && Reply->format == 32 && Reply->type == XCB_ATOM_ATOM) {
      const auto* Data = static_cast<const xcb_atom_t*>(xcb_get_property_value(Reply.get()));
      Atoms.assign(Data, Data + xcb_get_property_value_length(Reply.get()) / 4);
    }
    Atoms.erase(std::remove(Atoms.begin(), Atoms.end(), SkipTaskbar), Atoms.end());
    if (Skip)
      Atoms.push_back(SkipTaskbar);
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, Window, State, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(Atoms.size()), Atoms.data());
  }
  // A round trip: the request has reached the server before the connection goes.
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> Sync(
      xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr), &std::free);
  return Sync != nullptr && !xcb_connection_has_error(C);
}

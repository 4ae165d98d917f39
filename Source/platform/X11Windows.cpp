#include "platform/X11Windows.h"

#include "platform/SessionType.h"
#include "platform/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// How the layer stays cheap: every window it has looked at is watched (property, structure and
// substructure notifications), and what it read is kept until the server says it changed. A
// query first makes one round trip, so that every notification the server sent before the query
// is in (the answer is then as fresh as a walk of the whole tree would be), applies them, and
// reads again only what they marked, all requests of one level of the tree sent at once.
// Notifications only ever mark data as stale; data always come from a read. The one change no
// notification reports, a window's override-redirect flag set while it stays unmapped, shows at
// its next map, reparent or configure, which is when it takes effect. Watching is only worth
// it for someone who keeps asking: the server queues every notification until we read it, so a
// layer that is not kept watching reads afresh at each query and selects nothing.

namespace {

std::atomic<bool> ErrorSeen{false};

int NoteError(Display*, XErrorEvent*) {
  ErrorSeen = true;
  return 0;
}

// Our own error handler while we hold the connection: a window that vanishes under our feet
// gives BadWindow, which must not end the program. Errors reach us only while we read from the
// connection, which happens only inside this trap; the previous handler comes back after.
class TErrorTrap {
 public:
  TErrorTrap() : Old(XSetErrorHandler(NoteError)) {}
  ~TErrorTrap() { XSetErrorHandler(Old); }

 private:
  XErrorHandler Old;
};

std::string UpToZero(std::string S) {
  if (auto Zero = S.find('\0'); Zero != std::string::npos)
    S.resize(Zero);
  return S;
}

// At most 255 code points, never cut inside a UTF-8 sequence.
std::string CutTitle(std::string S) {
  std::size_t Chars = 0;
  for (std::size_t I = 0; I < S.size(); ++I) {
    if ((static_cast<unsigned char>(S[I]) & 0xC0) == 0x80)
      continue;
    if (++Chars > 255) {
      S.resize(I);
      break;
    }
  }
  return S;
}

std::string Latin1ToUtf8(const std::string& In) {
  std::string Out;
  for (unsigned char C : In) {
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

// The parts of a window that are read and kept; the first ones are properties.
enum TPropertyIndex : unsigned {
  iNetWmName,
  iWmName,
  iWmState,
  iNetWmState,
  iWindowType,
  iWmCheck,
  iClientListStacking,
  iClientList,
  PropertyCount
};
constexpr unsigned Bit(unsigned I) {
  return 1u << I;
}
constexpr unsigned pAttributes = Bit(PropertyCount);
constexpr unsigned pChildren = Bit(PropertyCount + 1);
constexpr unsigned AllParts = Bit(PropertyCount + 2) - 1;
constexpr unsigned pTitle = Bit(iNetWmName) | Bit(iWmName);
constexpr unsigned pDescribe =
    pTitle | Bit(iWmState) | Bit(iNetWmState) | Bit(iWindowType) | pAttributes;
constexpr unsigned pRoot = pChildren | Bit(iWmCheck) | Bit(iClientListStacking) | Bit(iClientList);

// How much of each property is asked for, in 32-bit units.
constexpr std::array<std::uint32_t, PropertyCount> PropertyLength = {
    1 << 16, 1000000, 2, 1 << 20, 1 << 20, 1 << 20, 1 << 20, 1 << 20};

struct TProperty {
  xcb_atom_t Type = XCB_NONE;  // XCB_NONE: the window has no such property
  std::uint8_t Format = 0;
  std::string Value;
};

// What is known of one window.
struct TRecord {
  unsigned Stale = AllParts;
  bool Watched = false;
  bool Used = false;  // looked at by the current walk
  bool Exists = false;
  bool OverrideRedirect = false;
  std::uint8_t MapState = XCB_MAP_STATE_UNMAPPED;
  std::array<TProperty, PropertyCount> Properties;
  std::vector<xcb_window_t> Children;  // bottom first
};

template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

struct TX11Windows::TImpl {
  std::string Name;
  std::unique_ptr<TX11Connection> X;
  // X's, while it is open.
  Display* Dpy = nullptr;
  xcb_connection_t* C = nullptr;
  // The connection failed under xcb; a lost server shows in X itself.
  bool Failed = false;
  xcb_window_t Root = 0;
  bool Watch = true;
  std::array<xcb_atom_t, PropertyCount> PropertyAtom{};
  Atom Utf8String = 0, NetWmStateSkipTaskbar = 0, NetWmWindowTypeNormal = 0,
       NetWmWindowTypeDialog = 0, NetCloseWindow = 0, WmProtocols = 0, WmDeleteWindow = 0;

  std::unordered_map<xcb_window_t, TRecord> Cache;
  // What the walk in progress found missing or stale, to be read before it runs again.
  std::unordered_map<xcb_window_t, unsigned> Wanted;

  ~TImpl() { Disconnect(); }

  bool Broken() const { return Failed || (X && X->Lost()); }

  void Disconnect() {
    if (X) {
      // Closing reads what is still to come, errors of our last requests included.
      TErrorTrap Trap;
      X.reset();
    }
    Dpy = nullptr;
    C = nullptr;
    Failed = false;
    Cache.clear();
    Wanted.clear();
  }

  bool Connect() {
    // A lost server marks the connection broken instead of ending the program; the next call
    // connects afresh and builds what it knows anew.
    if (X && Broken())
      Disconnect();
    // XWayland sees only the X programs' windows; a partial list must not pass for the desktop.
    if (IsWaylandSession())
      return false;
    if (X)
      return true;
    auto Opened = std::make_unique<TX11Connection>(Name);
    if (!Opened->Xlib())
      return false;
    X = std::move(Opened);
    Dpy = X->Xlib();
    C = X->Xcb();
    Root = static_cast<xcb_window_t>(X->Root());
    const char* Names[] = {"_NET_WM_NAME",
                           "WM_STATE",
                           "_NET_WM_STATE",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_CLIENT_LIST_STACKING",
                           "_NET_CLIENT_LIST",
                           "UTF8_STRING",
                           "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_CLOSE_WINDOW",
                           "WM_PROTOCOLS",
                           "WM_DELETE_WINDOW"};
    constexpr int Count = sizeof Names / sizeof Names[0];
    Atom A[Count] = {};
    XInternAtoms(Dpy, const_cast<char**>(Names), Count, False, A);
    PropertyAtom = {static_cast<xcb_atom_t>(A[0]), XCB_ATOM_WM_NAME,
                    static_cast<xcb_atom_t>(A[1]), static_cast<xcb_atom_t>(A[2]),
                    static_cast<xcb_atom_t>(A[3]), static_cast<xcb_atom_t>(A[4]),
                    static_cast<xcb_atom_t>(A[5]), static_cast<xcb_atom_t>(A[6])};
    Utf8String = A[7];
    NetWmStateSkipTaskbar = A[8];
    NetWmWindowTypeNormal = A[9];
    NetWmWindowTypeDialog = A[10];
    NetCloseWindow = A[11];
    WmProtocols = A[12];
    WmDeleteWindow = A[13];
    return !Broken();
  }

  // ---------------------------------------------------------------------------------------
  // Notifications

  void MarkStale(xcb_window_t W, unsigned Parts) {
    if (auto It = Cache.find(W); It != Cache.end())
      It->second.Stale |= Parts;
  }

  // Whether a window can be seen depends on its ancestors' mapping too.
  void MarkTreeStale(xcb_window_t Top) {
    std::vector<xcb_window_t> Todo{Top};
    std::unordered_set<xcb_window_t> Done;
    while (!Todo.empty()) {
      xcb_window_t W = Todo.back();
      Todo.pop_back();
      auto It = Cache.find(W);
      if (It == Cache.end() || !Done.insert(W).second)
        continue;
      It->second.Stale |= pAttributes;
      Todo.insert(Todo.end(), It->second.Children.begin(), It->second.Children.end());
    }
  }

  void Apply(const XEvent& E) {
    switch (E.type) {
      case PropertyNotify:
        for (unsigned I = 0; I < PropertyCount; ++I)
          if (PropertyAtom[I] == E.xproperty.atom)
            MarkStale(static_cast<xcb_window_t>(E.xproperty.window), Bit(I));
        break;
      case CreateNotify:
        // A window id may come back: nothing known of an earlier window of that id holds.
        Cache.erase(static_cast<xcb_window_t>(E.xcreatewindow.window));
        MarkStale(static_cast<xcb_window_t>(E.xcreatewindow.parent), pChildren);
        break;
      case DestroyNotify:
        Cache.erase(static_cast<xcb_window_t>(E.xdestroywindow.window));
        if (E.xdestroywindow.event != E.xdestroywindow.window)
          MarkStale(static_cast<xcb_window_t>(E.xdestroywindow.event), pChildren);
        break;
      case ReparentNotify:
        if (E.xreparent.event != E.xreparent.window)
          MarkStale(static_cast<xcb_window_t>(E.xreparent.event), pChildren);
        MarkStale(static_cast<xcb_window_t>(E.xreparent.parent), pChildren);
        MarkTreeStale(static_cast<xcb_window_t>(E.xreparent.window));
        break;
      case ConfigureNotify:  // a restack changes the order of the parent's children
        if (E.xconfigure.event != E.xconfigure.window)
          MarkStale(static_cast<xcb_window_t>(E.xconfigure.event), pChildren);
        MarkStale(static_cast<xcb_window_t>(E.xconfigure.window), pAttributes);
        break;
      case CirculateNotify:
        if (E.xcirculate.event != E.xcirculate.window)
          MarkStale(static_cast<xcb_window_t>(E.xcirculate.event), pChildren);
        break;
      case MapNotify:
        MarkTreeStale(static_cast<xcb_window_t>(E.xmap.window));
        break;
      case UnmapNotify:
        MarkTreeStale(static_cast<xcb_window_t>(E.xunmap.window));
        break;
      default:
        break;
    }
  }

  // One round trip: afterwards every notification sent before it has been applied.
  bool CatchUp() {
    XSync(Dpy, False);
    while (!Broken() && XPending(Dpy) > 0) {
      XEvent E;
      XNextEvent(Dpy, &E);
      Apply(E);
    }
    return !Broken();
  }

  // ---------------------------------------------------------------------------------------
  // Reading

  // The record of W, with the parts asked for noted as wanted when they are not known.
  const TRecord& Need(xcb_window_t W, unsigned Parts) {
    TRecord& R = Cache[W];
    R.Used = true;
    if (unsigned Missing = R.Stale & Parts)
      Wanted[W] |= Missing;
    return R;
  }
  static bool Known(const TRecord& R, unsigned Parts) { return (R.Stale & Parts) == 0; }

  // Reads everything wanted: all requests first, then all replies, so one level of the tree
  // costs one round trip whatever its size. A window is watched before it is first read, so a
  // change after the read is always reported.
  void ReadWanted() {
    struct TRequest {
      xcb_window_t Window;
      unsigned Part;
      unsigned Sequence;
    };
    std::vector<TRequest> Requests;
    for (const auto& [W, Parts] : Wanted) {
      TRecord& R = Cache[W];
      if (!R.Watched && Watch) {
        const std::uint32_t Mask =
            W == Root ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY
                      : XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(C, W, XCB_CW_EVENT_MASK, &Mask);
        R.Watched = true;
      }
      for (unsigned I = 0; I < PropertyCount; ++I)
        if (Parts & Bit(I))
          Requests.push_back({W, Bit(I),
                              xcb_get_property(C, 0, W, PropertyAtom[I], XCB_GET_PROPERTY_TYPE_ANY,
                                               0, PropertyLength[I])
                                  .sequence});
      if (Parts & pAttributes)
        Requests.push_back({W, pAttributes, xcb_get_window_attributes(C, W).sequence});
      if (Parts & pChildren)
        Requests.push_back({W, pChildren, xcb_query_tree(C, W).sequence});
    }
    Wanted.clear();
    for (const TRequest& Q : Requests) {
      TRecord& R = Cache[Q.Window];
      xcb_generic_error_t* Error = nullptr;
      if (Q.Part == pAttributes) {
        TReply<xcb_get_window_attributes_reply_t> A(
            xcb_get_window_attributes_reply(C, {Q.Sequence}, &Error), &std::free);
        R.Exists = A != nullptr;
        R.OverrideRedirect = A && A->override_redirect;
        R.MapState = A ? A->map_state : std::uint8_t{XCB_MAP_STATE_UNMAPPED};
      } else if (Q.Part == pChildren) {
        TReply<xcb_query_tree_reply_t> T(xcb_query_tree_reply(C, {Q.Sequence}, &Error), &std::free);
        R.Children.clear();
        if (T) {
          const xcb_window_t* Kids = xcb_query_tree_children(T.get());
          R.Children.assign(Kids, Kids + xcb_query_tree_children_length(T.get()));
        }
      } else {
        TReply<xcb_get_property_reply_t> P(xcb_get_property_reply(C, {Q.Sequence}, &Error),
                                           &std::free);
        TProperty& Out = R.Properties[static_cast<unsigned>(__builtin_ctz(Q.Part))];
        Out = {};
        if (P && P->type != XCB_NONE) {
          Out.Type = P->type;
          Out.Format = P->format;
          Out.Value.assign(static_cast<const char*>(xcb_get_property_value(P.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(P.get())));
        }
      }
      std::free(Error);
      R.Stale &= ~Q.Part;
    }
    if (xcb_connection_has_error(C))
      Failed = true;
  }

  // Runs a walk over what is known until nothing it looked at was missing or stale. Each round
  // reads one more level of the tree; the rounds end when the tree ends.
  template <typename TWalk>
  auto Resolve(TWalk Walk) -> decltype(Walk()) {
    constexpr int MaxRounds = 32;
    for (int Round = 0;; ++Round) {
      for (auto& [W, R] : Cache)
        R.Used = false;
      Wanted.clear();
      auto Result = Walk();
      if (Wanted.empty() || Round == MaxRounds)
        return Result;
      ReadWanted();
      if (Broken())
        return {};
    }
  }

  // After a query: without watching, nothing read can be trusted later.
  void Done() {
    if (!Watch)
      Cache.clear();
  }

  // Windows no walk reaches any more are forgotten and no longer watched.
  void ForgetUnused() {
    for (auto It = Cache.begin(); It != Cache.end();) {
      if (It->second.Used) {
        ++It;
        continue;
      }
      if (It->second.Watched) {
        const std::uint32_t NoEvents = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(C, It->first, XCB_CW_EVENT_MASK, &NoEvents);
      }
      It = Cache.erase(It);
    }
  }

  // ---------------------------------------------------------------------------------------
  // The walks, over what is known

  // A property of 32-bit items of the given type as a list; empty when absent.
  static std::vector<std::uint32_t> Items(const TRecord& R, unsigned Index, Atom Type) {
    const TProperty& P = R.Properties[Index];
    std::vector<std::uint32_t> Out;
    if (P.Format == 32 && P.Type == Type && P.Value.size() >= 4) {
      Out.resize(P.Value.size() / 4);
      std::memcpy(Out.data(), P.Value.data(), Out.size() * 4);
    }
    return Out;
  }

  // The EWMH check: the root names a window that names itself. A manager that has gone leaves
  // the root's property behind, pointing at a window that no longer exists.
  bool WindowManagerRuns() {
    const TRecord& RootRecord = Need(Root, Bit(iWmCheck));
    auto R = Items(RootRecord, iWmCheck, XA_WINDOW);
    if (R.size() != 1 || R[0] == XCB_NONE)
      return false;
    auto W = Items(Need(R[0], Bit(iWmCheck)), iWmCheck, XA_WINDOW);
    return W.size() == 1 && W[0] == R[0];
  }

  // The client inside a top-level window: itself when it carries WM_STATE, else the nearest
  // descendant that does (a manager's frame), else itself.
  xcb_window_t ClientOf(xcb_window_t TopLevel) {
    const TRecord& Top = Need(TopLevel, Bit(iWmState));
    if (!Known(Top, Bit(iWmState)) || Top.Properties[iWmState].Type != XCB_NONE)
      return TopLevel;
    std::deque<std::pair<xcb_window_t, int>> Queue{{TopLevel, 0}};
    while (!Queue.empty()) {
      auto [W, Depth] = Queue.front();
      Queue.pop_front();
      if (Depth > 0) {
        const TRecord& R = Need(W, Bit(iWmState));
        if (!Known(R, Bit(iWmState)))
          continue;  // read first; the walk runs again
        if (R.Properties[iWmState].Type != XCB_NONE)
          return W;
      }
      if (Depth < 4) {
        const TRecord& R = Need(W, pChildren);
        for (xcb_window_t Child : R.Children)
          Queue.push_back({Child, Depth + 1});
      }
    }
    return TopLevel;
  }

  std::string Title(const TRecord& R) {
    const TProperty& Net = R.Properties[iNetWmName];
    if (Net.Type == Utf8String && Net.Format == 8)
      return UpToZero(Net.Value);
    const TProperty& Old = R.Properties[iWmName];
    if (Old.Type == XCB_NONE || Old.Format != 8)
      return {};
    if (Old.Type == XA_STRING)
      return UpToZero(Latin1ToUtf8(Old.Value));
    if (Old.Type == Utf8String)
      return UpToZero(Old.Value);
    // Other encodings (COMPOUND_TEXT) through Xlib's converters.
    std::string Out;
    XTextProperty Prop{};
    Prop.value = reinterpret_cast<unsigned char*>(const_cast<char*>(Old.Value.data()));
    Prop.encoding = Old.Type;
    Prop.format = 8;
    Prop.nitems = Old.Value.size();
    char** List = nullptr;
    int Count = 0;
    if (Xutf8TextPropertyToTextList(Dpy, &Prop, &List, &Count) >= Success && List) {
      if (Count > 0 && List[0])
        Out = List[0];
      XFreeStringList(List);
    }
    return UpToZero(Out);
  }

  bool IsTool(const TRecord& R, bool HaveAttr) {
    if (HaveAttr && R.OverrideRedirect)
      return true;
    for (auto S : Items(R, iNetWmState, XA_ATOM))
      if (S == NetWmStateSkipTaskbar)
        return true;
    auto Types = Items(R, iWindowType, XA_ATOM);
    // No type means a normal window; otherwise the first type the window names decides.
    if (Types.empty())
      return false;
    return Types[0] != NetWmWindowTypeNormal && Types[0] != NetWmWindowTypeDialog;
  }

  // WM_STATE Normal (1) or Iconic (3): the window is shown or minimised.
  static bool ManagedVisible(const TRecord& R, xcb_atom_t WmState) {
    auto State = Items(R, iWmState, WmState);
    return !State.empty() && (State[0] == NormalState || State[0] == IconicState);
  }

  TXWindowInfo Describe(xcb_window_t Client, bool Managed, xcb_window_t TopLevel) {
    const TRecord& R = Need(Client, pDescribe);
    const TRecord& Top = TopLevel == Client ? R : Need(TopLevel, pAttributes);
    TXWindowInfo Info;
    Info.Window = Client;
    Info.FullTitle = Title(R);
    Info.Title = CutTitle(Info.FullTitle);
    if (Managed)
      Info.Visible = ManagedVisible(R, PropertyAtom[iWmState]);
    else
      Info.Visible = R.Exists && Top.Exists && R.MapState == XCB_MAP_STATE_VIEWABLE &&
                     Top.MapState == XCB_MAP_STATE_VIEWABLE;
    const bool OverrideTop = TopLevel != Client && Top.Exists && Top.OverrideRedirect;
    Info.Tool = OverrideTop || IsTool(R, R.Exists);
    return Info;
  }

  std::vector<TXWindowInfo> List() {
    std::vector<TXWindowInfo> Out;
    const TRecord& RootRecord = Need(Root, pRoot);
    if (!Known(RootRecord, pRoot))
      return Out;
    std::unordered_set<xcb_window_t> Seen;
    if (WindowManagerRuns()) {
      auto Clients = Items(RootRecord, iClientListStacking, XA_WINDOW);
      if (Clients.empty())
        Clients = Items(RootRecord, iClientList, XA_WINDOW);
      for (auto It = Clients.rbegin(); It != Clients.rend(); ++It) {
        xcb_window_t W = *It;
        if (!Seen.insert(W).second)
          continue;
        if (!Need(W, pDescribe).Exists)
          continue;
        Out.push_back(Describe(W, true, W));
      }
    }
    // Without a manager, every top-level window; with one, what it does not manage: withdrawn
    // and override-redirect windows.
    const auto& Tops = RootRecord.Children;
    for (auto It = Tops.rbegin(); It != Tops.rend(); ++It) {
      xcb_window_t Client = ClientOf(*It);
      if (!Seen.insert(Client).second)
        continue;
      Out.push_back(Describe(Client, false, *It));
    }
    return Out;
  }

  bool Close(Window W) {
    XWindowAttributes A;
    if (!XGetWindowAttributes(Dpy, W, &A))
      return false;
    XEvent E{};
    E.xclient.type = ClientMessage;
    E.xclient.format = 32;
    if (Resolve([this] { return WindowManagerRuns(); })) {
      E.xclient.window = W;
      E.xclient.message_type = NetCloseWindow;
      E.xclient.data.l[0] = CurrentTime;
      E.xclient.data.l[1] = 2;  // the request comes from a pager-like tool
      XSendEvent(Dpy, Root, False, SubstructureNotifyMask | SubstructureRedirectMask, &E);
    } else {
      Atom* Protocols = nullptr;
      int Count = 0;
      bool Takes = false;
      if (XGetWMProtocols(Dpy, W, &Protocols, &Count)) {
        for (int I = 0; I < Count; ++I)
          if (Protocols[I] == WmDeleteWindow)
            Takes = true;
        XFree(Protocols);
      }
      // A window that does not take the polite request is left alone: never killed.
      if (!Takes)
        return false;
      E.xclient.window = W;
      E.xclient.message_type = WmProtocols;
      E.xclient.data.l[0] = static_cast<long>(WmDeleteWindow);
      E.xclient.data.l[1] = CurrentTime;
      XSendEvent(Dpy, W, False, NoEventMask, &E);
    }
    XFlush(Dpy);
    return true;
  }
};

TX11Windows::TX11Windows(std::string DisplayName) : Impl(std::make_unique<TImpl>()) {
  Impl->Name = std::move(DisplayName);
}

TX11Windows::~TX11Windows() = default;

bool TX11Windows::Available() {
  std::lock_guard<std::mutex> L(Lock);
  return Impl->Connect();
}

bool TX11Windows::HasWindowManager() {
  std::lock_guard<std::mutex> L(Lock);
  if (!Impl->Connect())
    return false;
  TErrorTrap Trap;
  const bool Runs = Impl->CatchUp() &&
                    Impl->Resolve([this] { return Impl->WindowManagerRuns(); }) && !Impl->Broken();
  Impl->Done();
  return Runs;
}

std::vector<TXWindowInfo> TX11Windows::TopLevelWindows() {
  std::lock_guard<std::mutex> L(Lock);
  if (!Impl->Connect())
    return {};
  TErrorTrap Trap;
  if (!Impl->CatchUp())
    return {};
  auto Out = Impl->Resolve([this] { return Impl->List(); });
  if (Impl->Broken())
    return {};
  Impl->ForgetUnused();
  Impl->Done();
  return Out;
}

std::string TX11Windows::Title(TXWindow Window) {
  std::lock_guard<std::mutex> L(Lock);
  if (Window == 0 || !Impl->Connect())
    return {};
  TErrorTrap Trap;
  if (!Impl->CatchUp())
    return {};
  const auto W = static_cast<xcb_window_t>(Window);
  auto Out = Impl->Resolve([&] { return Impl->Title(Impl->Need(W, pTitle)); });
  Impl->Done();
  return Impl->Broken() ? std::string{} : CutTitle(Out);
}

bool TX11Windows::Close(TXWindow Window) {
  std::lock_guard<std::mutex> L(Lock);
  if (Window == 0 || !Impl->Connect())
    return false;
  TErrorTrap Trap;
  if (!Impl->CatchUp())
    return false;
  const bool Sent = Impl->Close(static_cast<::Window>(Window)) && !Impl->Broken();
  Impl->Done();
  return Sent;
}

void TX11Windows::Reset() {
  std::lock_guard<std::mutex> L(Lock);
  Impl->Disconnect();
}

void TX11Windows::SetKeepWatching(bool Keep) {
  std::lock_guard<std::mutex> L(Lock);
  // Closing the connection ends every watch at once, and whatever the server still held for us.
  if (Impl->Watch && !Keep)
    Impl->Disconnect();
  Impl->Watch = Keep;
}

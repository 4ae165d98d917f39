#include "platform/X11Windows.h"

#include "platform/X11LostServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <unordered_set>

namespace {

std::atomic<bool> ErrorSeen{false};

int NoteError(Display*, XErrorEvent*) {
  ErrorSeen = true;
  return 0;
}

// Our own error handler for the length of one operation: a window that vanishes under our
// feet gives BadWindow, which must not end the program. The previous handler comes back after.
class TErrorTrap {
 public:
  explicit TErrorTrap(Display* D) : Dpy(D), Old(XSetErrorHandler(NoteError)) {}
  ~TErrorTrap() {
    XSync(Dpy, False);
    XSetErrorHandler(Old);
  }

 private:
  Display* Dpy;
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

std::string Latin1ToUtf8(const unsigned char* P, std::size_t N) {
  std::string Out;
  for (std::size_t I = 0; I < N; ++I) {
    unsigned char C = P[I];
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

}  // namespace

struct TX11Windows::TImpl {
  std::string Name;
  Display* Dpy = nullptr;
  bool Broken = false;
  Atom NetClientList = 0, NetClientListStacking = 0, NetWmName = 0, Utf8String = 0, WmState = 0,
       NetSupportingWmCheck = 0, NetWmState = 0, NetWmStateSkipTaskbar = 0, NetWmWindowType = 0,
       NetWmWindowTypeNormal = 0, NetWmWindowTypeDialog = 0, NetCloseWindow = 0, WmProtocols = 0,
       WmDeleteWindow = 0;

  ~TImpl() { Disconnect(); }

  void Disconnect() {
    if (Dpy) {
      XCloseDisplay(Dpy);  // may itself find the server gone
      ForgetLostServer(Dpy);
    }
    Dpy = nullptr;
    Broken = false;
  }

  bool Connect() {
    if (Dpy && Broken)
      Disconnect();
    if (Dpy)
      return true;
    const char* DisplayName = Name.empty() ? nullptr : Name.c_str();
    if (!DisplayName && !std::getenv("DISPLAY"))
      return false;
    Dpy = XOpenDisplay(DisplayName);
    if (!Dpy)
      return false;
    // A lost server marks the connection broken instead of ending the program; the next call
    // connects afresh.
    SurviveLostServer(
        Dpy, [](void* Self) { static_cast<TImpl*>(Self)->Broken = true; }, this);
    auto A = [&](const char* N) { return XInternAtom(Dpy, N, False); };
    NetClientList = A("_NET_CLIENT_LIST");
    NetClientListStacking = A("_NET_CLIENT_LIST_STACKING");
    NetWmName = A("_NET_WM_NAME");
    Utf8String = A("UTF8_STRING");
    WmState = A("WM_STATE");
    NetSupportingWmCheck = A("_NET_SUPPORTING_WM_CHECK");
    NetWmState = A("_NET_WM_STATE");
    NetWmStateSkipTaskbar = A("_NET_WM_STATE_SKIP_TASKBAR");
    NetWmWindowType = A("_NET_WM_WINDOW_TYPE");
    NetWmWindowTypeNormal = A("_NET_WM_WINDOW_TYPE_NORMAL");
    NetWmWindowTypeDialog = A("_NET_WM_WINDOW_TYPE_DIALOG");
    NetCloseWindow = A("_NET_CLOSE_WINDOW");
    WmProtocols = A("WM_PROTOCOLS");
    WmDeleteWindow = A("WM_DELETE_WINDOW");
    return true;
  }

  Window Root() const { return DefaultRootWindow(Dpy); }

  // A property of 32-bit items (windows, atoms, cardinals) as a list; empty when absent.
  std::vector<unsigned long> Longs(Window W, Atom Property, Atom Type) {
    std::vector<unsigned long> Out;
    Atom ActualType;
    int Format;
    unsigned long Items = 0, After = 0;
    unsigned char* Data = nullptr;
    if (XGetWindowProperty(Dpy, W, Property, 0, 1 << 20, False, Type, &ActualType, &Format, &Items,
                           &After, &Data) == Success &&
        Data && Format == 32 && ActualType == Type) {
      auto* P = reinterpret_cast<unsigned long*>(Data);
      Out.assign(P, P + Items);
    }
    if (Data)
      XFree(Data);
    return Out;
  }

  bool HasProperty(Window W, Atom Property) {
    Atom ActualType = None;
    int Format;
    unsigned long Items = 0, After = 0;
    unsigned char* Data = nullptr;
    int Rc = XGetWindowProperty(Dpy, W, Property, 0, 0, False, AnyPropertyType, &ActualType,
                                &Format, &Items, &After, &Data);
    if (Data)
      XFree(Data);
    return Rc == Success && ActualType != None;
  }

  // The EWMH check: the root names a window that names itself. A manager that has gone leaves
  // the root's property behind, pointing at a window that no longer exists.
  bool WindowManagerRuns() {
    auto R = Longs(Root(), NetSupportingWmCheck, XA_WINDOW);
    if (R.size() != 1 || R[0] == None)
      return false;
    auto W = Longs(R[0], NetSupportingWmCheck, XA_WINDOW);
    return W.size() == 1 && W[0] == R[0];
  }

  std::vector<Window> Children(Window W) {
    Window RootRet, Parent;
    Window* Kids = nullptr;
    unsigned int N = 0;
    std::vector<Window> Out;
    if (XQueryTree(Dpy, W, &RootRet, &Parent, &Kids, &N) && Kids)
      Out.assign(Kids, Kids + N);
    if (Kids)
      XFree(Kids);
    return Out;
  }

  // The client inside a top-level window: itself when it carries WM_STATE, else the nearest
  // descendant that does (a manager's frame), else itself.
  Window ClientOf(Window TopLevel) {
    if (HasProperty(TopLevel, WmState))
      return TopLevel;
    std::deque<std::pair<Window, int>> Queue{{TopLevel, 0}};
    while (!Queue.empty()) {
      auto [W, Depth] = Queue.front();
      Queue.pop_front();
      if (Depth > 0 && HasProperty(W, WmState))
        return W;
      if (Depth < 4)
        for (Window C : Children(W))
          Queue.push_back({C, Depth + 1});
    }
    return TopLevel;
  }

  std::string Title(Window W) {
    Atom ActualType;
    int Format;
    unsigned long Items = 0, After = 0;
    unsigned char* Data = nullptr;
    std::string Out;
    if (XGetWindowProperty(Dpy, W, NetWmName, 0, 1 << 16, False, Utf8String, &ActualType, &Format,
                           &Items, &After, &Data) == Success &&
        Data && ActualType == Utf8String && Format == 8) {
      Out.assign(reinterpret_cast<char*>(Data), Items);
      XFree(Data);
      return UpToZero(Out);
    }
    if (Data)
      XFree(Data);

    XTextProperty Prop{};
    if (!XGetWMName(Dpy, W, &Prop) || !Prop.value)
      return {};
    if (Prop.format == 8 && Prop.encoding == XA_STRING) {
      Out = Latin1ToUtf8(Prop.value, Prop.nitems);
    } else if (Prop.format == 8 && Prop.encoding == Utf8String) {
      Out.assign(reinterpret_cast<char*>(Prop.value), Prop.nitems);
    } else {
      char** List = nullptr;
      int Count = 0;
      if (Xutf8TextPropertyToTextList(Dpy, &Prop, &List, &Count) >= Success && List) {
        if (Count > 0 && List[0])
          Out = List[0];
        XFreeStringList(List);
      }
    }
    XFree(Prop.value);
    return UpToZero(Out);
  }

  bool IsTool(Window W, const XWindowAttributes* Attr) {
    if (Attr && Attr->override_redirect)
      return true;
    for (auto S : Longs(W, NetWmState, XA_ATOM))
      if (S == NetWmStateSkipTaskbar)
        return true;
    auto Types = Longs(W, NetWmWindowType, XA_ATOM);
    // No type means a normal window; otherwise the first type the window names decides.
    if (Types.empty())
      return false;
    return Types[0] != NetWmWindowTypeNormal && Types[0] != NetWmWindowTypeDialog;
  }

  // WM_STATE Normal (1) or Iconic (3): the window is shown or minimised.
  bool ManagedVisible(Window W) {
    Atom ActualType;
    int Format;
    unsigned long Items = 0, After = 0;
    unsigned char* Data = nullptr;
    long State = 0;
    if (XGetWindowProperty(Dpy, W, WmState, 0, 2, False, WmState, &ActualType, &Format, &Items,
                           &After, &Data) == Success &&
        Data && Format == 32 && Items >= 1)
      State = static_cast<long>(reinterpret_cast<unsigned long*>(Data)[0]);
    if (Data)
      XFree(Data);
    return State == NormalState || State == IconicState;
  }

  TXWindowInfo Describe(Window Client, bool Managed, Window TopLevel) {
    TXWindowInfo Info;
    Info.Window = Client;
    Info.FullTitle = Title(Client);
    Info.Title = CutTitle(Info.FullTitle);
    XWindowAttributes Attr{};
    bool HaveAttr = XGetWindowAttributes(Dpy, Client, &Attr) != 0;
    if (Managed) {
      Info.Visible = ManagedVisible(Client);
    } else {
      XWindowAttributes Top{};
      bool HaveTop = TopLevel == Client ? HaveAttr : XGetWindowAttributes(Dpy, TopLevel, &Top);
      const XWindowAttributes& T = TopLevel == Client ? Attr : Top;
      Info.Visible =
          HaveAttr && HaveTop && Attr.map_state == IsViewable && T.map_state == IsViewable;
    }
    XWindowAttributes TopAttr{};
    bool OverrideTop = TopLevel != Client && XGetWindowAttributes(Dpy, TopLevel, &TopAttr) &&
                       TopAttr.override_redirect;
    Info.Tool = OverrideTop || IsTool(Client, HaveAttr ? &Attr : nullptr);
    return Info;
  }

  std::vector<TXWindowInfo> List() {
    std::vector<TXWindowInfo> Out;
    std::unordered_set<Window> Seen;
    if (WindowManagerRuns()) {
      auto Clients = Longs(Root(), NetClientListStacking, XA_WINDOW);
      if (Clients.empty())
        Clients = Longs(Root(), NetClientList, XA_WINDOW);
      for (auto It = Clients.rbegin(); It != Clients.rend(); ++It) {
        Window W = *It;
        if (!Seen.insert(W).second)
          continue;
        XWindowAttributes A;
        if (!XGetWindowAttributes(Dpy, W, &A))
          continue;
        Out.push_back(Describe(W, true, W));
      }
      // What the manager does not manage: withdrawn and override-redirect windows.
      auto Tops = Children(Root());
      for (auto It = Tops.rbegin(); It != Tops.rend(); ++It) {
        Window C = ClientOf(*It);
        if (!Seen.insert(C).second)
          continue;
        Out.push_back(Describe(C, false, *It));
      }
    } else {
      auto Tops = Children(Root());
      for (auto It = Tops.rbegin(); It != Tops.rend(); ++It) {
        Window C = ClientOf(*It);
        if (!Seen.insert(C).second)
          continue;
        Out.push_back(Describe(C, false, *It));
      }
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
    if (WindowManagerRuns()) {
      E.xclient.window = W;
      E.xclient.message_type = NetCloseWindow;
      E.xclient.data.l[0] = CurrentTime;
      E.xclient.data.l[1] = 2;  // the request comes from a pager-like tool
      XSendEvent(Dpy, Root(), False, SubstructureNotifyMask | SubstructureRedirectMask, &E);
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
  TErrorTrap Trap(Impl->Dpy);
  return Impl->WindowManagerRuns();
}

std::vector<TXWindowInfo> TX11Windows::TopLevelWindows() {
  std::lock_guard<std::mutex> L(Lock);
  if (!Impl->Connect())
    return {};
  std::vector<TXWindowInfo> Out;
  {
    TErrorTrap Trap(Impl->Dpy);
    Out = Impl->List();
  }
  return Impl->Broken ? std::vector<TXWindowInfo>{} : Out;
}

std::string TX11Windows::Title(TXWindow Window) {
  std::lock_guard<std::mutex> L(Lock);
  if (Window == 0 || !Impl->Connect())
    return {};
  TErrorTrap Trap(Impl->Dpy);
  return CutTitle(Impl->Title(static_cast<::Window>(Window)));
}

bool TX11Windows::Close(TXWindow Window) {
  std::lock_guard<std::mutex> L(Lock);
  if (Window == 0 || !Impl->Connect())
    return false;
  TErrorTrap Trap(Impl->Dpy);
  return Impl->Close(static_cast<::Window>(Window));
}

void TX11Windows::Reset() {
  std::lock_guard<std::mutex> L(Lock);
  Impl->Disconnect();
}

#include "system/MyModulesShell.h"

#include <QByteArray>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/MessageLoop.h"
#include "platform/Process.h"
#include "platform/SessionType.h"
#include "platform/SingleInstance.h"
#include "platform/X11Connection.h"

namespace {

constexpr const char* NoAssociationText =
    "No application is associated with the specified file for this operation.";
constexpr const char* NoDisplayText = "Cannot minimize the windows: there is no X display.";
constexpr const char* WaylandText =
    "Cannot minimize the windows: in a Wayland session only X11 windows can be reached.";
constexpr const char* NoClipboardText = "Cannot open clipboard";

// RFC 3986 scheme followed by ":"; one letter alone is taken for a drive, not a scheme.
bool HasUrlScheme(const std::string& Text) {
  std::size_t I = 0;
  const auto Alpha = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
  if (Text.empty() || !Alpha(Text[0]))
    return false;
  while (I < Text.size() && (Alpha(Text[I]) || (Text[I] >= '0' && Text[I] <= '9') ||
                             Text[I] == '+' || Text[I] == '-' || Text[I] == '.'))
    ++I;
  return I >= 2 && I < Text.size() && Text[I] == ':';
}

std::string AbsolutePath(const std::string& Path) {
  if (!Path.empty() && Path[0] == '/')
    return Path;
  std::unique_ptr<char, decltype(&std::free)> Cwd(::getcwd(nullptr, 0), &std::free);
  if (!Cwd)
    return Path;
  return std::string(Cwd.get()) + "/" + Path;
}

// Byte-exact, so names that are not UTF-8 still reach the opener unchanged.
std::string FileUrl(const std::string& AbsPath) {
  return "file://" + QByteArray(AbsPath.data(), static_cast<qsizetype>(AbsPath.size()))
                         .toPercentEncoding("/")
                         .toStdString();
}

bool HasNul(const std::string& S) {
  return S.find('\0') != std::string::npos;
}

bool IsWildcardPattern(const std::string& Name) {
  return Name.find_first_of("*?") != std::string::npos;
}

// Only "*" and "?" are special; every other byte, "[" included, stands for itself.
bool MatchesWildcards(const char* Pattern, const char* Name) {
  const char* StarP = nullptr;
  const char* StarN = nullptr;
  while (*Name) {
    if (*Pattern == '*') {
      StarP = ++Pattern;
      StarN = Name;
    } else if (*Pattern == '?' || *Pattern == *Name) {
      ++Pattern;
      ++Name;
    } else if (StarP) {
      Pattern = StarP;
      Name = ++StarN;
    } else {
      return false;
    }
  }
  while (*Pattern == '*')
    ++Pattern;
  return *Pattern == 0;
}

std::int64_t SizeOfEntry(const std::string& Path) {
  struct stat St {};
  if (::stat(Path.c_str(), &St) != 0 && ::lstat(Path.c_str(), &St) != 0)
    return -1;
  return S_ISREG(St.st_mode) ? static_cast<std::int64_t>(St.st_size) : 0;
}

struct TXcbAtoms {
  xcb_atom_t ClientList, WmState, WindowType, TypeDesktop, TypeDock, ChangeState;
};

using TPropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

TPropertyReply GetProperty(xcb_connection_t* C, xcb_window_t Window, xcb_atom_t Property,
                           xcb_atom_t Type) {
  return TPropertyReply(
      xcb_get_property_reply(C, xcb_get_property(C, 0, Window, Property, Type, 0, 65536), nullptr),
      &std::free);
}

std::vector<std::uint32_t> PropertyValues(const TPropertyReply& Reply) {
  if (!Reply || Reply->format != 32 || Reply->type == XCB_ATOM_NONE)
    return {};
  const auto* Data = static_cast<const std::uint32_t*>(xcb_get_property_value(Reply.get()));
  return std::vector<std::uint32_t>(Data, Data + xcb_get_property_value_length(Reply.get()) / 4);
}

bool HasWmState(xcb_connection_t* C, const TXcbAtoms& A, xcb_window_t Window) {
  const TPropertyReply Reply = GetProperty(C, Window, A.WmState, A.WmState);
  return Reply && Reply->type == A.WmState;
}

std::vector<xcb_window_t> Children(xcb_connection_t* C, xcb_window_t Window) {
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> Tree(
      xcb_query_tree_reply(C, xcb_query_tree(C, Window), nullptr), &std::free);
  if (!Tree)
    return {};
  const xcb_window_t* Data = xcb_query_tree_children(Tree.get());
  return std::vector<xcb_window_t>(Data, Data + xcb_query_tree_children_length(Tree.get()));
}

// The client windows: the window manager's list when it keeps one, else the windows that carry
// WM_STATE among the root's children and their children (a reparenting manager's frames).
std::vector<xcb_window_t> ClientWindows(xcb_connection_t* C, const TXcbAtoms& A,
                                        xcb_window_t Root) {
  const TPropertyReply List = GetProperty(C, Root, A.ClientList, XCB_ATOM_WINDOW);
  if (List && List->type == XCB_ATOM_WINDOW)
    return PropertyValues(List);
  std::vector<xcb_window_t> Clients;
  for (const xcb_window_t Top : Children(C, Root)) {
    if (HasWmState(C, A, Top)) {
      Clients.push_back(Top);
      continue;
    }
    for (const xcb_window_t Inner : Children(C, Top))
      if (HasWmState(C, A, Inner))
        Clients.push_back(Inner);
  }
  return Clients;
}

}  // namespace

TShellResult ShellExecuteOpen(const std::string& FileName) {
  std::string Target;
  if (HasUrlScheme(FileName)) {
    Target = FileName;
  } else {
    struct stat St {};
    if (FileName.empty() || HasNul(FileName) || ::stat(FileName.c_str(), &St) != 0) {
      const int Error = FileName.empty() || HasNul(FileName) ? ENOENT : errno;
      const bool Denied = Error == EACCES || Error == EPERM;
      return {Denied ? SHELL_ACCESS_DENIED : SHELL_FILE_NOT_FOUND, SystemErrorText(Error)};
    }
    // A URL, so a name beginning with "-" is never read as an option.
    Target = FileUrl(AbsolutePath(FileName));
  }
  const char* Opener = std::getenv("KORVANE_OPENER");
  const std::string Program = Opener != nullptr && *Opener ? Opener : "xdg-open";
  // No shell; reaped in the background, since an opener may run for long.
  if (HasNul(Target) || RunProgram({Program, Target}, false) < 0)
    return {SHELL_NO_ASSOCIATION, NoAssociationText};
  return {SHELL_OPEN_OK, {}};
}

bool ShellOpen(const std::string& FileName) {
  return ShellExecuteOpen(FileName).Ok();
}

bool OpenFolder(const std::string& Dir) {
  struct stat St {};
  if (Dir.empty() || HasNul(Dir) || ::stat(Dir.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
    return false;
  return ShellOpen(Dir);
}

std::string ShellOpenWarningText(const std::string& FileName, const TShellResult& Result) {
  return "Could not open the following file:\r\r" + FileName + "\r\rError: " + Result.Text + " (" +
         std::to_string(Result.Code) + ").";
}

std::string DesktopEntryString(const std::string& Value) {
  std::string Out;
  Out.reserve(Value.size());
  for (std::size_t I = 0; I < Value.size(); ++I) {
    const char C = Value[I];
    switch (C) {
      case '\\':
        Out += "\\\\";
        break;
      case '\n':
        Out += "\\n";
        break;
      case '\t':
        Out += "\\t";
        break;
      case '\r':
        Out += "\\r";
        break;
      case ' ':
        // Blanks right after "=" would be dropped by readers.
        Out += I == 0 ? "\\s" : " ";
        break;
      default:
        Out += C;
    }
  }
  return Out;
}

std::string DesktopEntryExec(const std::vector<std::string>& Argv) {
  static constexpr std::string_view Reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string Line;
  for (const std::string& Word : Argv) {
    bool Quote = Word.empty() || Word.find_first_of(Reserved) != std::string::npos;
    for (const char C : Word)
      if (static_cast<unsigned char>(C) < 32 || C == 127)
        Quote = true;
    if (!Line.empty())
      Line += ' ';
    if (Quote)
      Line += '"';
    for (const char C : Word) {
      if (Quote && (C == '"' || C == '`' || C == '$' || C == '\\'))
        Line += '\\';
      if (C == '%')
        Line += '%';
      Line += C;
    }
    if (Quote)
      Line += '"';
  }
  return DesktopEntryString(Line);
}

bool CreateShellLink(const std::string& LinkFile, const std::string& Target,
                     const std::string& Description, const std::string& WorkingDir,
                     const std::vector<std::string>& Arguments, const std::string& IconFile,
                     std::int32_t IconIndex) {
  if (LinkFile.empty() || Target.empty() || Target.find('=') != std::string::npos)
    return false;
  std::vector<std::string> Argv{Target};
  Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
  for (const std::string* Value : {&LinkFile, &Description, &WorkingDir, &IconFile})
    if (HasNul(*Value))
      return false;
  for (const std::string& Word : Argv)
    if (HasNul(Word))
      return false;

  std::string Entry = "[Desktop Entry]\nType=Application\n";
  Entry += "Name=" + DesktopEntryString(Description) + "\n";
  Entry += "Exec=" + DesktopEntryExec(Argv) + "\n";
  if (!WorkingDir.empty())
    Entry += "Path=" + DesktopEntryString(WorkingDir) + "\n";
  if (!IconFile.empty() && IconIndex >= 0)
    Entry += "Icon=" + DesktopEntryString(IconFile) + "\n";
  Entry += "Terminal=false\n";
  try {
    WriteFileAtomically(LinkFile, Entry, 0755);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void ShowDesktop() {
  // XWayland holds only the X programs' windows: minimising those alone would leave the native
  // ones in front.
  if (IsWaylandSession())
    throw Exception(WaylandText);
  const TX11Connection Connection;
  if (!Connection)
    throw Exception(NoDisplayText);
  xcb_connection_t* C = Connection.Xcb();
  const xcb_window_t Root = Connection.Root();

  const TXcbAtoms A{Connection.InternAtom("_NET_CLIENT_LIST"),
                    Connection.InternAtom("WM_STATE"),
                    Connection.InternAtom("_NET_WM_WINDOW_TYPE"),
                    Connection.InternAtom("_NET_WM_WINDOW_TYPE_DESKTOP"),
                    Connection.InternAtom("_NET_WM_WINDOW_TYPE_DOCK"),
                    Connection.InternAtom("WM_CHANGE_STATE")};
  // _NET_SHOWING_DESKTOP is not used: managers leave that mode, restoring every window, as
  // soon as a new window is mapped, and a window is what usually follows.
  for (const xcb_window_t Window : ClientWindows(C, A, Root)) {
    bool Skip = false;
    for (const std::uint32_t Type :
         PropertyValues(GetProperty(C, Window, A.WindowType, XCB_ATOM_ATOM)))
      Skip = Skip || Type == A.TypeDesktop || Type == A.TypeDock;
    if (Skip)
      continue;
    // What XIconifyWindow sends.
    xcb_client_message_event_t Event{};
    Event.response_type = XCB_CLIENT_MESSAGE;
    Event.format = 32;
    Event.window = Window;
    Event.type = A.ChangeState;
    Event.data.data32[0] = 3;  // IconicState
    xcb_send_event(C, 0, Root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&Event));
  }
  // A round trip, so that every request has reached the server before the connection goes.
  std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
}

void CopyTextToClipboard(const std::string& Text) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw Exception(NoClipboardText);
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (Clipboard == nullptr)
    throw Exception(NoClipboardText);
  Clipboard->setText(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())),
                     QClipboard::Clipboard);
}

void GetMousePos(TPoint& P) {
  P = TPoint{};
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
      QGuiApplication::primaryScreen() == nullptr)
    return;
  const QPoint Pos = QCursor::pos();
  P.X = Pos.x();
  P.Y = Pos.y();
}

void DelayWithMessages(IMessageLoop& Loop, std::uint32_t MS) {
  if (MS == 0)
    return;
  Loop.RunFor(MS);
}

bool IsInstanceRunning(const std::string& MutexName) {
  TInstanceLock Lock(MutexName);
  if (!Lock.Error().empty())
    std::fprintf(stderr, "Korvane: cannot take the instance marker: %s\n", Lock.Error().c_str());
  Lock.HoldUntilExit();
  return Lock.AnotherRunning();
}

std::int64_t GetFileSize64(const std::string& FileName) {
  if (FileName.empty() || HasNul(FileName))
    return -1;
  const std::size_t Slash = FileName.rfind('/');
  const std::string Last = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  if (!IsWildcardPattern(Last))
    return SizeOfEntry(FileName);

  const std::string Folder = Slash == std::string::npos ? "." : FileName.substr(0, Slash + 1);
  DIR* Dir = ::opendir(Folder.c_str());
  if (Dir == nullptr)
    return -1;
  std::vector<std::string> Matches;
  while (const dirent* Entry = ::readdir(Dir)) {
    const std::string Name = Entry->d_name;
    if (Name != "." && Name != ".." && MatchesWildcards(Last.c_str(), Name.c_str()))
      Matches.push_back(Name);
  }
  ::closedir(Dir);
  // The first by name in byte order, so the answer does not depend on the file system.
  std::sort(Matches.begin(), Matches.end());
  for (const std::string& Name : Matches) {
    const std::int64_t Size = SizeOfEntry(Slash == std::string::npos ? Name : Folder + Name);
    if (Size >= 0)
      return Size;
  }
  return -1;
}

std::string GetCurrentUserName() {
  std::vector<char> Buffer(1024);
  for (;;) {
    passwd Entry{};
    passwd* Found = nullptr;
    const int Error = ::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found);
    if (Error == ERANGE && Buffer.size() < (1u << 20)) {
      Buffer.resize(Buffer.size() * 4);
      continue;
    }
    if (Error != 0 || Found == nullptr || Found->pw_name == nullptr)
      return {};
    return Found->pw_name;
  }
}

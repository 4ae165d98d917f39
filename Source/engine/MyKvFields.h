#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

class IKvEditor;
class TQueryStr;

// One radio button of a choice and the stored number it stands for.
struct TKvChoice {
  std::uint8_t Value;
  const char* Control;
};

// One plain setting of an item type: its key in the settings text, the member of the item it is
// bound to, and the editor controls that show it. A type lists its fields in the settings text's
// key order, and the item base walks the list for the four settings mappings. A field without
// controls travels only in the settings text; the type moves it to and from the editor itself.
class TKvField {
 public:
  // A text, shown as it is in an edit or combo box.
  static TKvField Text(const char* Key, std::string& Member, const char* Control = nullptr);
  // A flag in a check box.
  static TKvField Check(const char* Key, bool& Member, const char* Control);
  // A flag as two radio buttons: WhenTrue is ticked for true, and the flag is read from it.
  static TKvField Radio(const char* Key, bool& Member, const char* WhenTrue, const char* WhenFalse);
  // A whole number typed into an edit (with an up-down beside it): the edit's number is read, 1
  // when it holds none, kept within the limits when there are any.
  static TKvField Number(const char* Key, std::int32_t& Member, const char* Edit = nullptr,
                         const char* UpDown = nullptr);
  // As above for a 64-bit member: the settings text holds its low 32 bits, and the edit is read
  // in 64 bits before the limits apply.
  static TKvField Number(const char* Key, std::int64_t& Member, const char* Edit);
  // A whole number set with an up-down (its edit, when named, shows the same): shown within the
  // limits, read from the up-down.
  static TKvField UpDown(const char* Key, std::int32_t& Member, const char* UpDown,
                         const char* Edit = nullptr);
  // Seconds as "H:MM:SS" in the text, and as three up-downs; the hours shown are kept within the
  // limits. The text reads back as the low 32 bits. Unsigned: the text shows those 32 bits as an
  // unsigned number.
  static TKvField Duration(const char* Key, std::int32_t& Member, const char* Hours,
                           const char* Mins, const char* Secs, bool Unsigned = false);
  // A number stored in one byte, with one radio button per listed value. A value that is not
  // listed shows Default's button (none when Default has none); no ticked button reads Default.
  template <class TEnum>
  static TKvField Choice(const char* Key, TEnum& Member, std::initializer_list<TKvChoice> Options,
                         TEnum Default) {
    static_assert(std::is_same_v<TEnum, std::uint8_t> ||
                  (std::is_enum_v<TEnum> && sizeof(TEnum) == 1));
    // A byte-sized enum is accessed as its byte.
    TKvField F(fkChoice, Key, reinterpret_cast<std::uint8_t*>(&Member));
    F.Options = Options;
    F.Default = static_cast<std::uint8_t>(Default);
    return F;
  }

  // The range the editor can hold; each kind above says where it applies.
  TKvField& Limits(std::int64_t Min, std::int64_t Max);

  void Save(TQueryStr& Query) const;
  void Load(const TQueryStr& Query) const;
  void Show(IKvEditor& Editor) const;
  void Read(const IKvEditor& Editor) const;

 private:
  enum TKind : std::uint8_t { fkText, fkCheck, fkRadio, fkNumber, fkUpDown, fkDuration, fkChoice };
  using TMember = std::variant<std::string*, bool*, std::int32_t*, std::int64_t*, std::uint8_t*>;

  TKvField(TKind Kind, const char* Key, TMember Member, std::array<const char*, 3> Controls = {});

  std::int64_t Clamp(std::int64_t Value) const;
  std::int64_t GetNumber() const;
  void SetNumber(std::int64_t Value) const;
  // The radio buttons: the one for Value is ticked after the others are cleared, so the group is
  // never left with none ticked.
  void ShowChoice(IKvEditor& Editor, std::uint8_t Value) const;
  std::uint8_t ReadChoice(const IKvEditor& Editor) const;

  TKind Kind;
  const char* Key;
  TMember Member;
  std::array<const char*, 3> Controls;
  std::optional<std::pair<std::int64_t, std::int64_t>> Range;
  std::vector<TKvChoice> Options;
  std::uint8_t Default = 0;
  bool Unsigned = false;
};

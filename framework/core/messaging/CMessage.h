// Typed records that travel along the chain of command.
#pragma once

#include <cstdint>
#include <string>
#include <memory>

#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/messaging/CObjID.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/core/messaging/CTimeStamp.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CMessenger;

class CMessage {
 public:
  static constexpr std::uint32_t kQueued = 0x1;

  CMessage() : fTime(CTimeStamp::Now()) {}
  explicit CMessage(CObjID id) : fTime(CTimeStamp::Now()), fID(id) {}
  CMessage(CMessenger* sender, CObjID id) : fSender(sender), fTime(CTimeStamp::Now()), fID(id) {}
  CMessage(CKeyModifiers modifiers, CTimeStamp time, CObjID id) : fModifiers(modifiers), fTime(time), fID(id) {}
  CMessage(CMessenger* sender, CKeyModifiers modifiers, CTimeStamp time, CObjID id)
      : fSender(sender), fModifiers(modifiers), fTime(time), fID(id) {}
  // Copies never carry the queued mark.
  CMessage(const CMessage& other)
      : fSender(other.fSender),
        fModifiers(other.fModifiers),
        fTime(other.fTime),
        fID(other.fID),
        fFlags(other.fFlags & ~kQueued) {}
  CMessage& operator=(const CMessage& other) {
    fSender = other.fSender;
    fModifiers = other.fModifiers;
    fTime = other.fTime;
    fID = other.fID;
    fFlags = other.fFlags & ~kQueued;
    return *this;
  }
  virtual ~CMessage() = default;

  // A heap copy of the same dynamic type, owned by the caller.
  virtual CMessage* Clone() const = 0;

  CMessenger* GetSender() const { return fSender; }
  CKeyModifiers GetModifiers() const { return fModifiers; }
  CTimeStamp GetTime() const { return fTime; }
  CObjID GetID() const { return fID; }
  void SetID(CObjID id) { fID = id; }
  void ForgetSender(const CMessenger* messenger) {
    if (fSender == messenger) fSender = nullptr;
  }
  bool IsQueued() const { return (fFlags & kQueued) != 0; }
  void SetQueued(bool queued) { fFlags = queued ? (fFlags | kQueued) : (fFlags & ~kQueued); }

 private:
  CMessenger* fSender = nullptr;
  CKeyModifiers fModifiers;
  CTimeStamp fTime;
  CObjID fID;
  std::uint32_t fFlags = 0;
};

class CCommandMessage : public CMessage {
 public:
  using CMessage::CMessage;
  CCommandMessage(const CCommandMessage&) = default;
  CCommandMessage& operator=(const CCommandMessage&) = default;
  CMessage* Clone() const override { return new CCommandMessage(*this); }
};

class CValueMessage : public CMessage {
 public:
  CValueMessage() = default;
  CValueMessage(CMessenger* sender, CObjID id, std::uintptr_t value) : CMessage(sender, id), fValue(value) {}
  CValueMessage(CMessenger* sender, CKeyModifiers modifiers, CTimeStamp time, CObjID id, std::uintptr_t value)
      : CMessage(sender, modifiers, time, id), fValue(value) {}
  CValueMessage(const CValueMessage&) = default;
  CValueMessage& operator=(const CValueMessage&) = default;
  CMessage* Clone() const override { return new CValueMessage(*this); }

  // The value's meaning (a number, a code or a pointer) is agreed between
  // sender and handler; it is pointer-sized so that pointers fit.
  std::uintptr_t GetValue() const { return fValue; }
  void SetValue(std::uintptr_t value) { fValue = value; }

 private:
  std::uintptr_t fValue = 1;
};

// A value message that carries a typed value after the plain one.
template <class T>
class CValMsg : public CValueMessage {
 public:
  CValMsg() = default;
  CValMsg(CMessenger* sender, CObjID id, const T& typed) : CValueMessage(sender, id, 1), fTyped(typed) {}
  CValMsg(const CValMsg&) = default;
  CValMsg& operator=(const CValMsg&) = default;
  CMessage* Clone() const override { return new CValMsg(*this); }
  const T& GetTyped() const { return fTyped; }
  void SetTyped(const T& typed) { fTyped = typed; }

 private:
  T fTyped{};
};

class CScrollMessage : public CMessage {
 public:
  CScrollMessage(CMessenger* sender, CObjID id, const CPointL& a, const CPointL& b, const CPointL& c, const CPointL& d)
      : CMessage(sender, id), fPoints{a, b, c, d} {}
  CScrollMessage(const CScrollMessage&) = default;
  CScrollMessage& operator=(const CScrollMessage&) = default;
  CMessage* Clone() const override { return new CScrollMessage(*this); }
  const CPointL& GetPoint(int i) const { return fPoints[i]; }

 private:
  CPointL fPoints[4];
};

// Menu and keyboard messages: the controls layer gives them their content.
// A menu message asks for the state of the item of its identifier, held at
// a position of a menu; handlers answer through the setters, which the
// controls layer defines (they do nothing without an item).
class CMenu;
class CMenuItem;

class CMenuMessage : public CMessage {
 public:
  using CMessage::CMessage;
  CMenuMessage(CObjID id, CMenuItem* item, CMenu* menu, std::int32_t position, bool keyCommandsOnly)
      : CMessage(nullptr, id), fItem(item), fMenu(menu), fPosition(position), fKeyCommandsOnly(keyCommandsOnly) {}
  CMenuMessage(const CMenuMessage&) = default;
  CMenuMessage& operator=(const CMenuMessage&) = default;
  CMessage* Clone() const override { return new CMenuMessage(*this); }

  CMenuItem* GetItem() const { return fItem; }
  CMenu* GetMenu() const { return fMenu; }
  std::int32_t GetPosition() const { return fPosition; }
  bool IsKeyCommandsOnly() const { return fKeyCommandsOnly; }
  bool IsEnabled() const;
  void SetEnabled(bool on) const;
  bool IsChecked() const;
  void SetChecked(bool on) const;
  std::u16string GetText() const;
  void SetText(const std::u16string& text) const;

 private:
  CMenuItem* fItem = nullptr;
  CMenu* fMenu = nullptr;
  std::int32_t fPosition = 0;
  bool fKeyCommandsOnly = false;
};

// A native key or character message as handlers see it: its kind as the
// identifier ("Tarvo/Message/KeyDown", "Tarvo/Message/SysKeyChar" and so
// on; empty for other messages), the virtual key and the character (each
// found from the other), the repeat count and whether the key repeats.
class CKeyCommand;

class CKeyboardMessage : public CMessage {
 public:
  static constexpr std::uint32_t kAutoRepeat = 0x1;

  CKeyboardMessage() = default;
  // With no modifiers and the time now.
  explicit CKeyboardMessage(const MSG& message);
  // With the modifier keys as of the message being handled and the time
  // now. `repeat`: the same key went down more than once in a row; a
  // repeat count above 1 also makes the message an auto-repeat.
  CKeyboardMessage(UINT message, WPARAM wParam, LPARAM lParam, bool repeat);
  // The same from a message taken from the queue, stamped with its time.
  CKeyboardMessage(const MSG& queued, bool repeat);
  CKeyboardMessage(const MSG& message, CKeyModifiers modifiers, bool repeat);
  CKeyboardMessage(const CKeyboardMessage&) = default;
  CKeyboardMessage& operator=(const CKeyboardMessage&) = default;
  CMessage* Clone() const override { return new CKeyboardMessage(*this); }

  const MSG& GetNative() const { return fNative; }
  std::uint32_t GetVirtualKey() const { return fVirtualKey; }
  std::uint32_t GetCharacter() const { return fCharacter; }
  std::uint32_t GetRepeatCount() const { return fRepeatCount; }
  std::uint32_t GetKeyFlags() const { return fKeyFlags; }
  bool IsAutoRepeat() const { return (fKeyFlags & kAutoRepeat) != 0; }

  // The tests below compare key codes through KeyCodeToVirtualKey,
  // modifiers by option, control and shift only, and refuse an auto-repeat
  // unless `allowRepeat`. A character given as an ASCII letter matches
  // either case where noted.
  bool IsKeyMessage() const;
  bool IsSysKeyMessage() const;
  // A character message of exactly `character`.
  bool IsChar(std::uint32_t character) const;
  // A character (plain or system) of `character`, either case.
  bool IsCharCommand(std::uint32_t character, CKeyModifiers modifiers, bool allowRepeat) const;
  // A key-down or system key-down of the framework key code `key`.
  bool IsKeyDown(std::int32_t key) const;
  bool IsKeyCommand(std::int32_t key, CKeyModifiers modifiers, bool allowRepeat) const;
  bool MatchesKeyCommand(const CKeyCommand& command, bool allowRepeat) const;
  // A system key-down, or a character message, of `key`.
  bool IsSysKeyCommand(std::int32_t key, CKeyModifiers modifiers, bool allowRepeat) const;
  // A character typed without Ctrl or Alt, either case.
  bool IsPlainChar(std::uint32_t character) const;
  // As IsCharCommand, and with `acceptKeyDown` also a key-down whose key
  // types the character.
  bool IsCharOrKeyCommand(std::uint32_t character, CKeyModifiers modifiers, bool allowRepeat, bool acceptKeyDown) const;
  // A character (plain or system, so Alt may be held) without Ctrl.
  bool IsMnemonicChar(std::uint32_t character) const;
  // The Return or Enter key, by its key-down or its character; the
  // characters that Ctrl+M and Ctrl+C type from the letter keys do not
  // count.
  bool IsReturnKey() const;
  // The character of the Escape key; the one Ctrl+[ types does not count.
  bool IsEscapeKey() const;
  // Whether the message may press the keyboard equivalent `key`: a
  // character (plain or system) without Ctrl whose character is `key`, in
  // either case.
  bool IsKeyEquivalent(std::int32_t key) const;
  // The message's kind as the framework names it; null for other messages.
  CObjID GetKindID() const;

 private:
  void Fill(bool repeat);

  MSG fNative{};
  std::uint32_t fVirtualKey = 0;
  std::uint32_t fCharacter = 0;
  std::uint32_t fRepeatCount = 0;
  std::uint32_t fKeyFlags = 0;
};

}  // namespace Tarvo

// Typed records that travel along the chain of command.
#pragma once

#include <cstdint>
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
class CMenuMessage : public CMessage {
 public:
  using CMessage::CMessage;
  CMenuMessage(const CMenuMessage&) = default;
  CMenuMessage& operator=(const CMenuMessage&) = default;
  CMessage* Clone() const override { return new CMenuMessage(*this); }
};

class CKeyboardMessage : public CMessage {
 public:
  CKeyboardMessage() = default;
  explicit CKeyboardMessage(const MSG& message) : fNative(message) {}
  // With the modifier keys held and whether the key repeats (`repeat`, or
  // a repeat count above 1 in the message).
  CKeyboardMessage(const MSG& message, CKeyModifiers modifiers, bool repeat)
      : CMessage(modifiers, CTimeStamp::Now(), CObjID()),
        fNative(message),
        fAutoRepeat(repeat || (static_cast<std::uint64_t>(message.lParam) & 0xFFFF) > 1) {}
  CKeyboardMessage(const CKeyboardMessage&) = default;
  CKeyboardMessage& operator=(const CKeyboardMessage&) = default;
  CMessage* Clone() const override { return new CKeyboardMessage(*this); }
  const MSG& GetNative() const { return fNative; }
  bool IsAutoRepeat() const { return fAutoRepeat; }
  // A key-down or system key-down of the framework key `key` (not an
  // auto-repeat unless allowed) with the same option, control and shift
  // bits as `modifiers`.
  bool IsKeyCommand(std::int32_t key, CKeyModifiers modifiers, bool allowRepeat) const;
  // A key-down (or system key-down) of Return or Enter, or of Escape.
  bool IsReturnKey() const;
  bool IsEscapeKey() const;
  // A character message (plain or system) of `character`.
  bool IsChar(std::uint32_t character) const;
  // A key-down or system key-down of the framework key code `key`.
  bool IsKeyDown(std::int32_t key) const;
  // Whether the message may press the keyboard equivalent `key`: a
  // character (plain or system) without Ctrl whose character is `key`, in
  // either case.
  bool IsKeyEquivalent(std::int32_t key) const;
  // The message's kind as the framework names it ("Tarvo/Message/KeyDown",
  // "Tarvo/Message/SysKeyChar" and so on); null for other messages.
  CObjID GetKindID() const;

 private:
  MSG fNative{};
  bool fAutoRepeat = false;
};

}  // namespace Tarvo

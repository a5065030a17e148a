// A number field that never stores an invalid number: where the framework
// field clamps what was typed, this one refuses it, puts the last stored
// value back and says what is required. Steps report code 3 even without
// an id; commits report code 5 (with an id) only when nothing was refused.
// The fields report no value while the user types.
#pragma once

#include <cstdint>

#include "framework/controls/CEditNumber.h"

namespace kst {

class ValidatedEditNumber : public Tarvo::CEditNumber {
 public:
  enum : std::int32_t { kValid = 0, kOutOfRange = 1, kNotOdd = 2 };

  using Tarvo::CEditNumber::CEditNumber;

  // Why the number may not be stored: kValid, kOutOfRange or kNotOdd.
  virtual std::int32_t InvalidReason(const Tarvo::CNumber& value) const;
  bool IsValid(const Tarvo::CNumber& value) const { return InvalidReason(value) == kValid; }

  // The stored value, never the number the text would parse to.
  Tarvo::CNumber GetValue() override;
  // Stores a valid value (unclamped, an invalid one is dropped) and shows
  // the stored value selected.
  void SetValue(const Tarvo::CNumber& value) override;
  bool Commit() override;
  void StepBy(const Tarvo::CNumber& increment) override;
  bool CanResignTarget(bool quiet) override;

 protected:
  // Tells the user why the number was refused; false when no box came up
  // (the field asks for none, or the user is not at it).
  virtual bool ShowRefusal(std::int32_t reason) = 0;
  // Whether a box may come up at all.
  bool MayAlert() const;
  // The bound as the box shows it: 13 significant digits, not the field's
  // format.
  static Tarvo::CString BoundText(const Tarvo::CNumber& bound);
  // The process name, or the given title when it has none.
  static Tarvo::CString AlertTitle(const char* fallback);

 private:
  void ShowStored();
  void Send(std::uint32_t kind, const Tarvo::CNumber& value, const Tarvo::CNumber& previous);
};

}  // namespace kst

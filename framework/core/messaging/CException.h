// The exception family of the framework and the one-line throwers that turn
// failed system calls into CSystemError.
#pragma once

#include <cstdint>
#include <exception>

#include "framework/core/text/CString.h"

namespace Tarvo {

class CException {
 public:
  virtual ~CException() = default;
  virtual bool IsSilent() const { return false; }
  virtual bool ShouldAlert() const { return true; }
  // Texts are returned in their unlocalised key-and-default form.
  virtual CString GetMessage() const;
  virtual void GetMessage(CString& out) const;
  virtual void SetMessage(const CString&) {}
  virtual CString GetExplanation() const;
  virtual void GetExplanation(CString& out) const;
  virtual void SetExplanation(const CString&) {}
};

class CError : public CException {
 public:
  CError(bool silent, bool alert) : fSilent(silent), fAlert(alert) {}
  CError(const char* explanation, bool silent, bool alert);
  CError(const char* message, const char* explanation, bool silent, bool alert);
  CError(const CString& explanation, bool silent, bool alert);
  CError(const CString& message, const CString& explanation, bool silent, bool alert);
  explicit CError(const std::exception&) {}
  explicit CError(const CException& e);
  CError(const CString& message, const CException& e);
  CError(const CError&) = default;
  CError& operator=(const CError&) = default;

  bool IsSilent() const override { return fSilent; }
  bool ShouldAlert() const override { return fAlert; }
  using CException::GetExplanation;
  using CException::GetMessage;
  void GetMessage(CString& out) const override { out = fMessage; }
  void SetMessage(const CString& message) override { fMessage = message; }
  void GetExplanation(CString& out) const override { out = fExplanation; }
  void SetExplanation(const CString& explanation) override { fExplanation = explanation; }

 private:
  CString fMessage;
  CString fExplanation;
  bool fSilent = false;
  bool fAlert = true;
};

class CSystemError : public CException {
 public:
  CSystemError() = default;
  explicit CSystemError(std::int32_t code) : fCode(code) {}
  CSystemError(const CSystemError&) = default;
  CSystemError& operator=(const CSystemError&) = default;

  std::int32_t GetCode() const { return fCode; }
  void SetCode(std::int32_t code) { fCode = code; }
  using CException::GetExplanation;
  // The system's own text for the code.
  void GetExplanation(CString& out) const override;

 private:
  std::int32_t fCode = 0;
};

class CDebugError : public CException {
 public:
  CDebugError() = default;
  CDebugError(const char* message, const char* file, std::int32_t line) : fMessage(message), fFile(file), fLine(line) {}
  CDebugError(const CDebugError&) = default;
  CDebugError& operator=(const CDebugError&) = default;

  using CException::GetExplanation;
  using CException::GetMessage;
  void GetMessage(CString& out) const override;
  void GetExplanation(CString& out) const override;

 private:
  const char* fMessage = nullptr;
  const char* fFile = nullptr;
  std::int32_t fLine = 0;
};

// The throwers. The forms with a file and line first note the throw in the
// debug log.
void OSThrow(std::int32_t code);
void OSThrowLast();
void OSThrowLastNull(const void* pointer);
void OSThrowLastZero(std::uint32_t result);
void OSThrowLastFalse(std::int32_t result);
void OSThrowNull(const void* pointer);
void OSThrowZero(std::uint32_t result, std::int32_t code);
void OSThrowFalse(std::int32_t result, std::int32_t code);

void OSThrow(std::int32_t code, const char* file, std::int32_t line);
void OSThrowLast(const char* file, std::int32_t line);
void OSThrowLastNull(const void* pointer, const char* file, std::int32_t line);
void OSThrowLastZero(std::uint32_t result, const char* file, std::int32_t line);
void OSThrowLastFalse(std::int32_t result, const char* file, std::int32_t line);
void OSThrowNull(const void* pointer, const char* file, std::int32_t line);
void OSThrowZero(std::uint32_t result, std::int32_t code, const char* file, std::int32_t line);
void OSThrowFalse(std::int32_t result, std::int32_t code, const char* file, std::int32_t line);

// Where the file-and-line throwers note their throws; the debug log
// installs itself here. Without a sink nothing is written.
using ThrowLogSink = void (*)(const char* text, const char* file, std::int32_t line);
void SetThrowLogSink(ThrowLogSink sink);

}  // namespace Tarvo

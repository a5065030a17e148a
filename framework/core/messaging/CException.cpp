#include "framework/core/messaging/CException.h"

#include <atomic>
#include <cstdio>

#include "platform/WinError.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kOutOfMemory = 14;
std::atomic<ThrowLogSink> gThrowLogSink{nullptr};

void NoteThrow(const char* name, const char* file, std::int32_t line) {
  ThrowLogSink sink = gThrowLogSink.load();
  if (!sink) return;
  char text[96];
  std::snprintf(text, sizeof text, "Exception thrown: \"CSystemError from %s\".", name);
  sink(text, file, line);
}

std::int32_t LastError() { return static_cast<std::int32_t>(GetLastError()); }

}  // namespace

void SetThrowLogSink(ThrowLogSink sink) { gThrowLogSink.store(sink); }

CString CException::GetMessage() const {
  CString s;
  GetMessage(s);
  return s;
}

void CException::GetMessage(CString& out) const {
  out = "$$$/Tarvo/Exception/Task=The operation could not be completed.";
}

CString CException::GetExplanation() const {
  CString s;
  GetExplanation(s);
  return s;
}

void CException::GetExplanation(CString& out) const { out.Clear(); }

CError::CError(const char* explanation, bool silent, bool alert)
    : fExplanation(explanation), fSilent(silent), fAlert(alert) {}

CError::CError(const char* message, const char* explanation, bool silent, bool alert)
    : fMessage(message), fExplanation(explanation), fSilent(silent), fAlert(alert) {}

CError::CError(const CString& explanation, bool silent, bool alert)
    : fExplanation(explanation), fSilent(silent), fAlert(alert) {}

CError::CError(const CString& message, const CString& explanation, bool silent, bool alert)
    : fMessage(message), fExplanation(explanation), fSilent(silent), fAlert(alert) {}

CError::CError(const CException& e)
    : fMessage(e.GetMessage()), fExplanation(e.GetExplanation()), fSilent(e.IsSilent()), fAlert(e.ShouldAlert()) {}

CError::CError(const CString& message, const CException& e)
    : fMessage(message), fExplanation(e.GetExplanation()), fSilent(e.IsSilent()), fAlert(e.ShouldAlert()) {}

void CSystemError::GetExplanation(CString& out) const {
  if (fCode == 0) {
    out = "$$$/Tarvo/SystemError/Win/Unknown=An unknown operating system error has occurred.";
    return;
  }
  WCHAR buffer[256] = {};
  const DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     static_cast<DWORD>(fCode), 0x400, buffer, 256, nullptr);
  // No text for the code leaves the explanation empty.
  out.Assign(buffer, 0, units < 256 ? units : 255);
}

void CDebugError::GetMessage(CString& out) const {
  out = fMessage ? fMessage : "An unknown debugging error was generated.";
}

void CDebugError::GetExplanation(CString& out) const {
  if (!fFile) {
    out = "File not specified.";
    return;
  }
  char line[24];
  std::snprintf(line, sizeof line, "%ld", static_cast<long>(fLine));
  out = CString("File ") + CString(fFile) + CString(", Line ") + CString(line) + CString(".");
}

void OSThrow(std::int32_t code) {
  if (code != 0) throw CSystemError(code);
}

void OSThrowLast() {
  const std::int32_t error = LastError();
  if (error != 0) throw CSystemError(error);
}

void OSThrowLastNull(const void* pointer) {
  if (pointer) return;
  const std::int32_t error = LastError();
  throw CSystemError(error ? error : kOutOfMemory);
}

void OSThrowLastZero(std::uint32_t result) {
  if (result == 0) throw CSystemError(LastError());
}

void OSThrowLastFalse(std::int32_t result) {
  if (result == 0) throw CSystemError(LastError());
}

void OSThrowNull(const void* pointer) {
  if (!pointer) throw CSystemError(kOutOfMemory);
}

void OSThrowZero(std::uint32_t result, std::int32_t code) {
  if (result == 0) throw CSystemError(code);
}

void OSThrowFalse(std::int32_t result, std::int32_t code) {
  if (result == 0) throw CSystemError(code);
}

void OSThrow(std::int32_t code, const char* file, std::int32_t line) {
  if (code != 0) NoteThrow("OSThrow", file, line);
  OSThrow(code);
}

void OSThrowLast(const char* file, std::int32_t line) {
  const std::int32_t error = LastError();
  if (error != 0) {
    NoteThrow("OSThrowLast", file, line);
    throw CSystemError(error);
  }
}

void OSThrowLastNull(const void* pointer, const char* file, std::int32_t line) {
  if (!pointer) NoteThrow("OSThrowLastNull", file, line);
  OSThrowLastNull(pointer);
}

void OSThrowLastZero(std::uint32_t result, const char* file, std::int32_t line) {
  if (result == 0) NoteThrow("OSThrowLastZero", file, line);
  OSThrowLastZero(result);
}

void OSThrowLastFalse(std::int32_t result, const char* file, std::int32_t line) {
  if (result == 0) NoteThrow("OSThrowLastFalse", file, line);
  OSThrowLastFalse(result);
}

void OSThrowNull(const void* pointer, const char* file, std::int32_t line) {
  if (!pointer) NoteThrow("OSThrowNull", file, line);
  OSThrowNull(pointer);
}

void OSThrowZero(std::uint32_t result, std::int32_t code, const char* file, std::int32_t line) {
  if (result == 0) NoteThrow("OSThrowZero", file, line);
  OSThrowZero(result, code);
}

void OSThrowFalse(std::int32_t result, std::int32_t code, const char* file, std::int32_t line) {
  if (result == 0) NoteThrow("OSThrowFalse", file, line);
  OSThrowFalse(result, code);
}

}  // namespace Tarvo

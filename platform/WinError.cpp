#include "platform/WinError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/WinKernel.h"
#include "platform/WinNls.h"

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

struct MessageText {
  DWORD code;
  const char16_t* text;
};

// The layer's own English texts; FormatMessageW appends "\r\n" as the
// system's texts carry one.
constexpr MessageText kMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"The function is not valid here."},
    {ERROR_FILE_NOT_FOUND, u"The file cannot be found."},
    {ERROR_PATH_NOT_FOUND, u"The path cannot be found."},
    {ERROR_TOO_MANY_OPEN_FILES, u"Too many files are open."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_INVALID_HANDLE, u"The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, u"There is not enough memory to run this command."},
    {ERROR_INVALID_DATA, u"The data is not valid."},
    {ERROR_OUTOFMEMORY, u"There is not enough memory to complete this operation."},
    {ERROR_INVALID_DRIVE, u"The drive cannot be found."},
    {ERROR_CURRENT_DIRECTORY, u"The folder cannot be removed."},
    {ERROR_NOT_SAME_DEVICE, u"The file cannot be moved to a different disk."},
    {ERROR_NO_MORE_FILES, u"There are no more files."},
    {ERROR_WRITE_PROTECT, u"The medium is write protected."},
    {ERROR_NOT_READY, u"The device is not ready."},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not working."},
    {ERROR_SHARING_VIOLATION, u"The file is being used by another process."},
    {ERROR_LOCK_VIOLATION, u"Another process has locked a part of the file."},
    {ERROR_HANDLE_EOF, u"The end of the file has been reached."},
    {ERROR_HANDLE_DISK_FULL, u"The disk is full."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_CANNOT_MAKE, u"The folder or file cannot be created."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended."},
    {ERROR_OPEN_FAILED, u"The system cannot open the device or file."},
    {ERROR_BUFFER_OVERFLOW, u"The file name is too long."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, u"This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, u"The file name, folder name or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, u"The module cannot be found."},
    {ERROR_PROC_NOT_FOUND, u"The procedure cannot be found."},
    {ERROR_NEGATIVE_SEEK, u"An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, u"The folder is not empty."},
    {ERROR_DISCARDED, u"The memory block has no content and cannot be locked."},
    {ERROR_NOT_LOCKED, u"The memory block is not locked."},
    {ERROR_BAD_PATHNAME, u"The path is not valid."},
    {ERROR_BUSY, u"The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, u"The file name or extension is too long."},
    {ERROR_FILE_TOO_LARGE, u"The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, u"More data is available."},
    {ERROR_NO_MORE_ITEMS, u"No more data is available."},
    {ERROR_DIRECTORY, u"The folder name is not valid."},
    {ERROR_MR_MID_NOT_FOUND, u"There is no text for this message number."},
    {ERROR_NOACCESS, u"Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, u"The flags are not valid."},
    {ERROR_BADKEY, u"The registry key is not valid."},
    {ERROR_CANTOPEN, u"The registry key cannot be opened."},
    {ERROR_CANTREAD, u"The registry key cannot be read."},
    {ERROR_CANTWRITE, u"The registry key cannot be written."},
    {ERROR_KEY_DELETED, u"The registry key has been deleted."},
    {ERROR_NO_UNICODE_TRANSLATION, u"No mapping for the Unicode character exists in the target code page."},
    {ERROR_IO_DEVICE, u"The request could not be performed because of an I/O device error."},
    {ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle."},
    {ERROR_INVALID_ACCEL_HANDLE, u"Invalid accelerator table handle."},
    {ERROR_TLW_WITH_WSCHILD, u"Cannot create a top-level child window."},
    {ERROR_CANNOT_FIND_WND_CLASS, u"Cannot find window class."},
    {ERROR_WINDOW_OF_OTHER_THREAD, u"Invalid window; it belongs to other thread."},
    {ERROR_CLASS_ALREADY_EXISTS, u"Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, u"Class does not exist."},
    {ERROR_CLASS_HAS_WINDOWS, u"Class still has open windows."},
    {ERROR_INVALID_INDEX, u"Invalid index."},
    {ERROR_INVALID_MSGBOX_STYLE, u"Invalid message box style."},
    {ERROR_INVALID_THREAD_ID, u"Invalid thread identifier."},
    {ERROR_CONNECTION_REFUSED, u"The remote computer refused the connection."},
    {ERROR_TIMEOUT, u"The operation timed out."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, u"The module does not contain resources."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, u"The resource type cannot be found in the module."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, u"The resource name cannot be found in the module."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, u"The resource language cannot be found in the module."},
    {ERROR_CANT_RESOLVE_FILENAME, u"The name of the file cannot be resolved."},
    {ERROR_RESOURCE_ENUM_USER_STOP, u"The resource enumeration was stopped by the caller."},
};

const char16_t* FindSystemText(DWORD code) {
  for (const auto& m : kMessages)
    if (m.code == code) return m.text;
  return nullptr;
}

bool IsAcceptedLanguage(DWORD languageId) {
  if (languageId == 0) return true;
  const WORD lang = static_cast<WORD>(languageId);
  const WORD primary = PRIMARYLANGID(lang);
  return primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// Insert arguments by number, as pointer-sized integers.
struct InsertArguments {
  const DWORD_PTR* array = nullptr;
  std::vector<DWORD_PTR> collected;  // from a va_list

  bool Has() const { return array != nullptr || !collected.empty(); }
  DWORD_PTR Get(unsigned index) const {
    if (array) return array[index - 1];
    return index <= collected.size() ? collected[index - 1] : 0;
  }
};

// The highest insert number a text uses.
unsigned HighestInsert(const char16_t* text) {
  unsigned highest = 0;
  for (const char16_t* p = text; *p; ++p) {
    if (*p != u'%' || p[1] == 0) continue;
    ++p;
    if (*p >= u'1' && *p <= u'9') {
      unsigned index = *p - u'0';
      if (p[1] >= u'0' && p[1] <= u'9') index = index * 10 + (*++p - u'0');
      highest = std::max(highest, index);
    }
  }
  return highest;
}

void AppendNumber(std::u16string& out, DWORD_PTR value, char format) {
  char digits[32];
  int n = 0;
  switch (format) {
    case 'd':
    case 'i': n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value)); break;
    case 'x': n = std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(value)); break;
    case 'X': n = std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(value)); break;
    default: n = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value)); break;
  }
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(digits[i]));
}

// Expands the escapes and inserts of a message text. Returns false when an
// insert needs an argument that was not given or its format is unknown.
bool Expand(const char16_t* text, bool ignoreInserts, const InsertArguments* args, std::u16string& out) {
  for (const char16_t* p = text; *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    const char16_t c = p[1];
    if (c == 0) {
      out.push_back(u'%');
      break;
    }
    if (ignoreInserts && c >= u'1' && c <= u'9') {
      out.push_back(u'%');
      continue;
    }
    ++p;
    if (c == u'0') return true;  // ends the message without a line end
    if (c == u'n') {
      out += u"\r\n";
      continue;
    }
    if (c == u'r') {
      out.push_back(u'\r');
      continue;
    }
    if (c == u't') {
      out.push_back(u'\t');
      continue;
    }
    if (c >= u'1' && c <= u'9') {
      unsigned index = c - u'0';
      if (p[1] >= u'0' && p[1] <= u'9') index = index * 10 + (*++p - u'0');
      char format = 's';
      if (p[1] == u'!') {
        const char16_t* end = p + 2;
        while (*end && *end != u'!') ++end;
        if (*end != u'!') return false;
        // Only the plain conversions are supported: s, d, i, u, x, X, with
        // an optional 'l' or 'h' size prefix that changes nothing here.
        const char16_t* f = p + 2;
        while (f < end && (*f == u'l' || *f == u'h' || *f == u'w')) ++f;
        if (end - f != 1) return false;
        format = static_cast<char>(*f);
        if (std::strchr("sdiuxX", format) == nullptr) return false;
        p = end;
      }
      if (!args || !args->Has()) return false;
      const DWORD_PTR value = args->Get(index);
      if (format == 's') {
        const auto* s = reinterpret_cast<const char16_t*>(value);
        if (!s) return false;
        out += s;
      } else {
        AppendNumber(out, value, format);
      }
      continue;
    }
    // %% %. %! and any other character stand for themselves.
    out.push_back(c);
  }
  return true;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text;
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    text = static_cast<const char16_t*>(source);
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    if (!IsAcceptedLanguage(languageId)) {
      SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
      return 0;
    }
    const char16_t* found = FindSystemText(messageId);
    if (!found) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    text = found;
    text += u"\r\n";
  } else {
    // Message tables of modules do not exist in this layer.
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }

  InsertArguments args;
  const bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
    args.array = reinterpret_cast<const DWORD_PTR*>(arguments);
  } else if (arguments && !ignoreInserts) {
    // Each argument of the list is one pointer-sized slot, whatever its
    // insert's format, as on 64-bit Windows.
    const unsigned highest = HighestInsert(text.c_str());
    for (unsigned i = 0; i < highest; ++i) args.collected.push_back(va_arg(*arguments, DWORD_PTR));
  }
  std::u16string out;
  if (!Expand(text.c_str(), ignoreInserts, &args, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  // A maximum width of 0xFF joins the lines of the text into one.
  if ((flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK) {
    std::u16string joined;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i] == u'\r' && i + 1 < out.size() && out[i + 1] == u'\n') {
        if (i + 2 < out.size()) joined.push_back(u' ');
        ++i;
      } else {
        joined.push_back(out[i]);
      }
    }
    out.swap(joined);
  }

  const DWORD length = static_cast<DWORD>(out.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    const SIZE_T units = std::max<SIZE_T>(length + 1, size);
    auto* block = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, out.data(), length * sizeof(WCHAR));
    block[length] = 0;
    *reinterpret_cast<LPWSTR*>(buffer) = block;
    return length;
  }
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, out.data(), length * sizeof(WCHAR));
  buffer[length] = 0;
  return length;
}

DWORD KestrinErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ESPIPE: return ERROR_NEGATIVE_SEEK;
    case EIO: return ERROR_IO_DEVICE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENXIO:
    case ENODEV: return ERROR_NOT_READY;
    case ENOSYS:
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD KestrinSetLastErrorFromErrno(int error) {
  const DWORD code = KestrinErrorFromErrno(error);
  SetLastError(code);
  return code;
}

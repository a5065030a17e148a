// The named mutex, the window search and the messages one instance of the
// program sends another: a lock file taken with flock and a Unix-domain
// socket per window class, both in the user's runtime folder. Only
// processes of the same user are listened to; every size is bounded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/WinUser.h"

// The folder of the lock files and sockets: $XDG_RUNTIME_DIR when it is a
// folder of this user that nobody else may enter, else "kestrin-<uid>" in
// the temporary folder, made 0700, when it is this user's own private
// folder; when another user took that name, "kestrin/runtime-<host>" in
// the user's cache folder ($XDG_CACHE_HOME or ~/.cache), held to the same
// check. 0 or an errno value.
int KestrinRuntimeFolder(std::string& folder);

// The named mutex: takes "<name>.lock" in the runtime folder without
// waiting. ERROR_SUCCESS with the handle when this process owns it now,
// ERROR_ALREADY_EXISTS (without a handle) when another process owns it,
// another code when no lock can be made. Closing the handle, or the
// process's end, releases it.
DWORD KestrinCreateInstanceMutex(const char16_t* name, int& handle);
void KestrinCloseInstanceMutex(int handle);

// The largest data block a message carries (bytes).
constexpr DWORD kKestrinHandOverMaxBytes = 1u << 20;

// Listens on "<class>.socket" for messages of other processes of this user,
// reading up to 64 senders at once, each within its own deadline, so that a
// slow or stalled one holds up no other. A whole request is answered at
// once (result 0) and then sent with SendMessageW to `window`, on the
// window's thread, in the order the requests came: a window busy with an
// alert keeps no sender waiting. Only 0x8001 (WM_APP + 1) and WM_COPYDATA
// are taken, with wParam 0; a WM_COPYDATA block arrives zero-terminated as
// UTF-16 text or is refused. Null when the socket cannot be made. Call
// KestrinStopListening on the window's thread; requests not yet delivered
// then go unread.
struct KestrinHandOverListener;
KestrinHandOverListener* KestrinListenForWindowMessages(const char16_t* windowClass, HWND window);
void KestrinStopListening(KestrinHandOverListener* listener);

// What the listener makes of a request's bytes, taken through `read`
// (false when they end early): TRUE with the message, its code and its
// zero-terminated text (empty for 0x8001); FALSE with
// ERROR_INVALID_PARAMETER for a request it refuses, ERROR_INVALID_DATA for
// one cut short.
// How long the listener waits for a whole request (from its connection to
// its last byte) before it drops the sender; tests change it, 0 restores
// the 2 s.
void KestrinSetHandOverRequestLimitForTesting(int ms);

BOOL KestrinReadHandOverRequest(const std::function<bool(void*, std::size_t)>& read, UINT& message, ULONG_PTR& code,
                                std::vector<char16_t>& text);

// Sends one message to the window of the class that another process of
// this user listens for; a WM_COPYDATA block travels with it. FALSE with
// ERROR_FILE_NOT_FOUND when no window of the class listens, ERROR_TIMEOUT
// when no answer came within `timeoutMs`, ERROR_INVALID_PARAMETER for a
// message or block the listener would refuse.
BOOL KestrinSendWindowMessage(const char16_t* windowClass, UINT message, const COPYDATASTRUCT* data, DWORD timeoutMs,
                              LRESULT* result);

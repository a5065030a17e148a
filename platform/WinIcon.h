// Icons: loaded from the module's icon resources, made from bitmaps, taken
// apart again, destroyed.
//
// An icon resource is stored as resources/RT_GROUP_ICON/<number>.ico, the
// bytes of an icon file: a directory of images, each a 32-bit or 24-bit
// bottom-up DIB of twice the image's height followed by its 1-bit AND mask.
// LoadImageW picks the image closest to the asked size (the exact size
// first, then the smallest larger one, then the largest) and scales it by
// the nearest pixel when the size still differs.
#pragma once

#include "platform/WinError.h"
#include "platform/WinGdi.h"
#include "platform/WinTypes.h"

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_SHARED 0x00008000

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;

// IMAGE_CURSOR from RT_GROUP_CURSOR resources: a cursor file whose first
// image, a monochrome 1-bit image with its mask, is taken at its own size
// with the directory's hot spot; LR_SHARED loads each resource once and
// DestroyCursor leaves it.
// IMAGE_ICON from `instance`'s resources (null: the program's module) by
// number or name. A width or height of 0 takes the image's own size, or
// with LR_DEFAULTSIZE the system's icon size (32). Failures: the resource
// errors of FindResourceW, ERROR_INVALID_DATA for a resource that is not an
// icon file of the kinds above, ERROR_INVALID_PARAMETER for other image
// types or LR_LOADFROMFILE.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
// An icon of the system's size (32 x 32). With a null instance the stock
// icons below are the system's own; other names come from the program.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_ERROR IDI_HAND
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_INFORMATION IDI_ASTERISK
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
// A colour icon from a 32-bit (alpha kept) or 24-bit colour bitmap and a
// monochrome mask of the same size, or a monochrome icon from a mask of
// twice its height (AND half above, XOR half below) without colour. The
// bitmaps are copied.
HICON CreateIconIndirect(PICONINFO info);
// Answers new bitmaps that the caller deletes: the mask and, for a colour
// icon, a 32-bit top-down DIB section of its pixels.
BOOL GetIconInfo(HICON icon, PICONINFO info);
// ERROR_INVALID_CURSOR_HANDLE for a handle that is not a live icon.
BOOL DestroyIcon(HICON icon);

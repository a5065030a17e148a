// Bitmaps from module resources and copies of bitmaps.
#pragma once

#include "platform/WinGdi.h"

#define KESTRIN_IMAGE_BITMAP 0
#ifndef LR_COPYRETURNORG
#define LR_COPYRETURNORG 0x00000004
#define LR_COPYDELETEORG 0x00000008
#endif
// An RT_BITMAP resource (a DIB without file header: 1-, 4-, 8-, 24- or
// 32-bit BI_RGB) as a 32-bit bitmap, scaled by the nearest pixel to a
// width and height that are not 0. ERROR_INVALID_DATA for a damaged one.
// LoadImageW answers IMAGE_BITMAP through it.
HBITMAP KestrinLoadBitmapResource(HINSTANCE instance, LPCWSTR name, int width, int height, UINT flags);
// IMAGE_BITMAP only: a new bitmap of the same depth, scaled by the nearest
// pixel when a size is given. LR_COPYRETURNORG answers the original when
// nothing would change; LR_COPYDELETEORG deletes the original after a copy.
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags);

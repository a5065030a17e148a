// The layer's Win32 names in one include.
#pragma once

#include "platform/WinCommDlg.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinGdi.h"
#include "platform/WinIcon.h"
#include "platform/WinKernel.h"
#include "platform/WinNls.h"
#include "platform/WinOle.h"
#include "platform/WinRegistry.h"
#include "platform/WinResources.h"
#include "platform/WinShell.h"
#include "platform/WinShellDrop.h"
#include "platform/WinShellExecute.h"
#include "platform/WinTypes.h"
#include "platform/WinUser.h"
#include "platform/WinVolume.h"

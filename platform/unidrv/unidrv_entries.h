// The universal driver's entry points by ordinal, with the arguments a
// minidriver forwards unchanged (ordinals 15, 91 and 92 as noted).
#pragma once

#include <cstdint>

#include "platform/unidrv/device_record.h"
#include "platform/win16/printing.h"

namespace unidrv {

using win16::DEVMODE;
using win16::DWORD;
using win16::HINSTANCE;
using win16::HWND;
using win16::POINT;
using win16::RECT;
using win16::UINT;
using win16::WORD;

using FontCallback = int16_t (*)(const char* face, int16_t height, int16_t width, void* data);

using BitBltProc = int16_t (*)(void*, int16_t, int16_t, void*, int16_t, int16_t, int16_t, int16_t, DWORD, void*, void*);
using ColorInfoProc = DWORD (*)(void*, DWORD, DWORD*);
using ControlProc = int16_t (*)(void*, int16_t, const void*, void*);
using DisableProc = void (*)(void*);
using EnableProc = UINT (*)(void*, UINT, const char*, const char*, const void*, const MiniDriverRecord*);
using EnumDFontsProc = int16_t (*)(void*, const char*, FontCallback, void*);
using EnumObjProc = int16_t (*)(void*, int16_t, void*, void*);
using OutputProc = int16_t (*)(void*, int16_t, int16_t, POINT*, void*, void*, void*, RECT*);
using PixelProc = DWORD (*)(void*, int16_t, int16_t, DWORD, void*);
using RealizeObjectProc = int16_t (*)(void*, int16_t, void*, void*, void*);
using StrBltProc = int16_t (*)(void*, int16_t, int16_t, RECT*, const char*, int16_t, void*, void*, void*);
using ScanLRProc = int16_t (*)(void*, int16_t, int16_t, DWORD, WORD);
using DeviceModeProc = void (*)(HWND, HINSTANCE, const char*, const char*);
using ExtTextOutProc = DWORD (*)(void*, int16_t, int16_t, RECT*, const char*, int16_t, void*, void*, void*, int16_t*, RECT*, UINT);
// First and last characters as 8-bit values.
using GetCharWidthProc = int16_t (*)(void*, int16_t*, uint8_t, uint8_t, void*, void*, void*);
using DeviceBitmapBitsProc = int16_t (*)(void*, WORD, WORD, WORD, void*, void*, void*, void*);
using CreateDIBitmapProc = int16_t (*)();
using SetDIBitsToDeviceProc = int16_t (*)(void*, WORD, WORD, WORD, WORD, RECT*, void*, void*, void*, void*);
using StretchDIBProc = int16_t (*)(void*, WORD, WORD, WORD, WORD, WORD, WORD, WORD, WORD, WORD, void*, void*, void*, DWORD, void*, void*, RECT*);
using ExtDeviceModeProc = int16_t (*)(HWND, HINSTANCE, DEVMODE*, const char*, const char*, const DEVMODE*, const char*, UINT);
// The minidriver's module is added as the last argument.
using DeviceCapabilitiesProc = DWORD (*)(const char*, const char*, UINT, char*, const DEVMODE*, HINSTANCE);
// The minidriver's module is put before the one argument.
using QueryDeviceNamesProc = int16_t (*)(HINSTANCE, char*);
using AdvancedSetupDialogProc = int16_t (*)(HWND, HINSTANCE, const DEVMODE*, DEVMODE*);
using DevInstallProc = int16_t (*)(HWND, const char*, const char*, const char*);

}  // namespace unidrv

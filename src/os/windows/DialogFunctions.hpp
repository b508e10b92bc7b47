#pragma once
// The Windows dialog functions the add-on calls, reached through one indirection that a test replaces
// with a recorder: a dialog cannot be answered without a person at the screen, and under Wine
// without a display it cannot even be shown. The recorder sees the very record the add-on built.

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

namespace MivoOs {

using GetSaveFileNameFunction = BOOL(WINAPI*)(LPOPENFILENAMEA);
using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

struct DialogFunctions {
    GetSaveFileNameFunction getSaveFileName = nullptr; // null: the system's GetSaveFileNameA
    // Null: TaskDialogIndirect as found in "comctl32.dll" at run time.
    TaskDialogIndirectFunction taskDialogIndirect = nullptr;
    bool taskDialogMissing = false;          // the run-time look-up finds nothing (the fallback's case)
    MessageBoxFunction messageBox = nullptr; // null: the system's MessageBoxW
};

// Tests only: the functions used from now on; DialogFunctions{} restores the system's.
void SetDialogFunctionsForTesting(const DialogFunctions& functions);
DialogFunctions DialogFunctionsInUse();

} // namespace MivoOs

/* Opens a file with the program of a registry class, as Explorer's "Open
 * with" does: ShellExecuteExW with the class named (SEE_MASK_CLASSNAME), so
 * that the system reads the class's shell\open\command, puts the file's name
 * in it and starts the program. Then waits for that program to end and ends
 * with its exit code. Built for Windows by tests/e2e/installer_wine_e2e.sh.
 *
 * usage: open_with.exe CLASS FILE
 *   CLASS: a key below HKEY_CLASSES_ROOT, such as kvt7step.PartProgram or
 *          Applications\kvt7step.exe */
#include <stdio.h>
#include <windows.h>
#include <shellapi.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fwprintf(stderr, L"usage: open_with.exe CLASS FILE\n");
    return 2;
  }
  SHELLEXECUTEINFOW info;
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  info.fMask =
      SEE_MASK_CLASSNAME | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpClass = argv[1];
  info.lpFile = argv[2];
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    fwprintf(stderr, L"open_with: ShellExecuteExW failed with error %lu\n", GetLastError());
    return 3;
  }
  if (!info.hProcess) {
    fwprintf(stderr, L"open_with: the class started no process\n");
    return 3;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 3;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return (int)code;
}

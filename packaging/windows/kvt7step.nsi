; The Windows installer: the release folder into Program Files, a Start menu
; entry, "Open with" entries for part programs, an entry under Add/Remove
; Programs and an uninstaller that removes exactly what was installed.
; /S installs (and the uninstaller uninstalls) silently.
;
; Built by scripts/release-windows with makensis, which passes:
;   VERSION   the program's version (1.0.0)
;   FILES     an include of SetOutPath and File lines: the release folder
;   UNFILES   an include of the Delete and RMDir lines that undo FILES
;   SIZE_KB   the folder's size in KiB, for Add/Remove Programs
;   OUTFILE   the installer to write

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define NAME "KVT7文件处理-单步执行"
!define PUBLISHER "the kvt7step maintainers"
!define EXE "kvt7step.exe"
; "Open with" for the program itself (Explorer's list of programs) and a
; file type of its own, offered for each extension beside its default.
!define APP_KEY "Software\Classes\Applications\${EXE}"
!define PROGID "kvt7step.PartProgram"
!define PROGID_KEY "Software\Classes\${PROGID}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kvt7step"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"
!define COMMAND '"$INSTDIR\${EXE}" "%1"'

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\kvt7step"
BrandingText "kvt7step ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "kvt7step"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "kvt7step ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${__FILEDIR__}\..\icons\kvt7step.ico"
!define MUI_UNICON "${__FILEDIR__}\..\icons\kvt7step.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one taken where the system's is neither.
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString need_admin ${LANG_SIMPCHINESE} "安装 ${NAME} 需要管理员权限。"
LangString need_admin ${LANG_ENGLISH} "Installing ${NAME} needs administrator rights."
LangString file_type ${LANG_SIMPCHINESE} "加工程序"
LangString file_type ${LANG_ENGLISH} "Part program"

; The extensions offered "Open with": each gets the file type among its
; OpenWithProgids, and its default program (the key's default value) is
; never touched.
!macro offer_type ext
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" "${ext}" ""
  WriteRegNone HKLM "Software\Classes\${ext}\OpenWithProgids" "${PROGID}"
!macroend
; The uninstaller takes the file type out again, and the keys that are left
; empty by that: they were made for it.
!macro forget_type ext
  DeleteRegValue HKLM "Software\Classes\${ext}\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKLM "Software\Classes\${ext}\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\${ext}"
!macroend

!macro per_machine
  SetShellVarContext all
  SetRegView 64
!macroend

Function .onInit
  !insertmacro per_machine
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "$(need_admin)" /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro per_machine
FunctionEnd

Section
  ; An earlier installation in the folder is removed first, by its own
  ; uninstaller run in place, so that nothing of it stays behind.
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}

  !include "${FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "${NAME}"
  WriteRegStr HKLM "${APP_KEY}\DefaultIcon" "" "$INSTDIR\${EXE},0"
  WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '${COMMAND}'
  WriteRegStr HKLM "${PROGID_KEY}" "" "$(file_type)"
  WriteRegStr HKLM "${PROGID_KEY}\DefaultIcon" "" "$INSTDIR\${EXE},0"
  WriteRegStr HKLM "${PROGID_KEY}\shell\open\command" "" '${COMMAND}'
  !insertmacro offer_type ".tap"
  !insertmacro offer_type ".nc"
  !insertmacro offer_type ".ptp"
  !insertmacro offer_type ".txt"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Explorer reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  ; The folder goes once it is empty: files that someone else put there stay.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"

  DeleteRegKey HKLM "${APP_KEY}"
  DeleteRegKey HKLM "${PROGID_KEY}"
  !insertmacro forget_type ".tap"
  !insertmacro forget_type ".nc"
  !insertmacro forget_type ".ptp"
  !insertmacro forget_type ".txt"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

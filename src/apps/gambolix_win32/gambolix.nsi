; The Windows installer: gambolix.scr (the 64-bit one on 64-bit Windows, the
; 32-bit one elsewhere), gbx.exe, the demo movie beside the saver (named after
; it, so that the saver plays it) and the movie library folder, for the
; current user (no administrator needed). It offers to make Gambolix the
; screen saver and opens the Screen Saver settings; its uninstaller, listed in
; Programs and Features, takes away every file and value it added and gives
; back the saver chosen before. /S installs silently, the saver chosen.
; Made by scripts/win32-installer.sh, which defines VERSION, I686, X86_64
; (folders holding each build's gambolix.scr and gbx.exe), DEMO, OUTFILE and
; SIGN (the signing step, run on the uninstaller and the installer).
Unicode true
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "Gambolix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Gambolix"
!define DESKTOP_KEY "Control Panel\Desktop"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Gambolix"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

!uninstfinalize '${SIGN} "%1"'
!finalize '${SIGN} "%1"'

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "Gambolix Screensaver setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 The Gambolix developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Gambolix"
  ; The folder holding the install folder is taken away again only if it is
  ; made here (and then only while empty).
  ${GetParent} "$INSTDIR" $3
  ${IfNot} ${FileExists} "$3\*.*"
    StrCpy $4 "$3"
  ${EndIf}
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "/oname=gambolix.scr" "${X86_64}/gambolix.scr"
    File "/oname=gbx.exe" "${X86_64}/gbx.exe"
  ${Else}
    File "/oname=gambolix.scr" "${I686}/gambolix.scr"
    File "/oname=gbx.exe" "${I686}/gbx.exe"
  ${EndIf}
  File "/oname=gambolix.apj" "${DEMO}"
  CreateDirectory "$LOCALAPPDATA\Gambolix\movies"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\gambolix.scr"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} $4 != ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "ParentMade" "$4"
  ${EndIf}

  MessageBox MB_YESNO|MB_ICONQUESTION "Make Gambolix your screen saver?" /SD IDYES IDNO done
  ; The saver chosen before, kept once: installing again over this one must
  ; not take Gambolix itself for it. "-" stands for a value that was not set.
  ReadRegDWORD $5 HKCU "${UNINSTALL_KEY}" "SaverRecorded"
  ${If} $5 != 1
    ClearErrors
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${If} ${Errors}
      StrCpy $0 "-"
    ${EndIf}
    ClearErrors
    ReadRegStr $1 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
    ${If} ${Errors}
      StrCpy $1 "-"
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "SaverBefore" "$0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "SaverActiveBefore" "$1"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "SaverRecorded" 1
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$INSTDIR\gambolix.scr"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
  IfSilent done
  Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
  done:
SectionEnd

; Gives `value` of the desktop key back as it was before: `before` is its
; old text, "-" when it was not set.
!macro RestoreDesktopValue value before
  ${If} ${before} == "-"
    DeleteRegValue HKCU "${DESKTOP_KEY}" "${value}"
  ${Else}
    WriteRegStr HKCU "${DESKTOP_KEY}" "${value}" "${before}"
  ${EndIf}
!macroend

Section "Uninstall"
  ; The saver chosen before comes back only while Gambolix is still the
  ; chosen one: a saver picked since stays.
  ReadRegDWORD $5 HKCU "${UNINSTALL_KEY}" "SaverRecorded"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "SaverBefore"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "SaverActiveBefore"
  ReadRegStr $2 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $5 == 1
  ${AndIf} $2 == "$INSTDIR\gambolix.scr"
    !insertmacro RestoreDesktopValue "SCRNSAVE.EXE" $0
    !insertmacro RestoreDesktopValue "ScreenSaveActive" $1
  ${EndIf}
  ReadRegStr $3 HKCU "${UNINSTALL_KEY}" "ParentMade"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  Delete "$INSTDIR\gambolix.scr"
  Delete "$INSTDIR\gbx.exe"
  Delete "$INSTDIR\gambolix.apj"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} $3 != ""
    RMDir "$3"
  ${EndIf}
  ; The library keeps the movies the user put there.
  RMDir "$LOCALAPPDATA\Gambolix\movies"
  RMDir "$LOCALAPPDATA\Gambolix"
SectionEnd

; The per-user installer of the Windows client: no administrator rights, into
; %LOCALAPPDATA%\Programs\Zorvik, with a Start-menu entry and an uninstaller. Made by package.sh:
; makensis -DVERSION=x.y.z -DDIST=<folder with zorvik.exe> -DLISTS=<generated lists>
;          -DOUTFILE=<setup.exe> [-DSIGN=<sign.sh>] zorvik.nsi
; A client that runs (it starts with the computer) is asked to quit before any file is replaced
; or removed, and started again after an upgrade. Exit status: 0 done, 2 stopped (the client did
; not quit, or its files are still in use), 1 cancelled by the operator. /QUITWAIT=N (seconds,
; default 60) is how long the client is given to quit.
; A 64-bit installer, like the client it installs (and wine64 runs no 32-bit programs).
Target amd64-unicode
!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!ifndef VERSION
  !error "VERSION is not set"
!endif
!ifndef DIST
  !error "DIST is not set"
!endif
!ifndef LISTS
  !error "LISTS is not set"
!endif
!ifndef OUTFILE
  !define OUTFILE "zorvik-setup.exe"
!endif
!ifdef SIGN
  ; Signed as they are made: the uninstaller before it goes into the installer, then the installer.
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

!define PRODUCT "Zorvik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zorvik"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define STOPPED 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
; The installer carries the Qt DLLs twice (the quit helper runs from its temporary folder): a
; dictionary that spans both copies keeps the second almost free.
SetCompressorDictSize 32
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Company"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} attendance terminal client setup"
VIAddVersionKey "LegalCopyright" "Company"

!define MUI_ICON "${DIST}\assets\common\icon.ico"
!define MUI_UNICON "${DIST}\assets\common\icon.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\zorvik.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var ClientWasRunning
Var QuitWait

; /QUITWAIT=N from the command line, as a whole number of seconds (60 when absent or not one).
!macro CheckQuitWait
  IntOp $QuitWait $QuitWait + 0
  ${If} $QuitWait < 1
    StrCpy $QuitWait 60
  ${EndIf}
!macroend
Function .onInit
  ${GetParameters} $R0
  ${GetOptions} $R0 "/QUITWAIT=" $QuitWait
  !insertmacro CheckQuitWait
FunctionEnd
Function un.onInit
  ${un.GetParameters} $R0
  ${un.GetOptions} $R0 "/QUITWAIT=" $QuitWait
  !insertmacro CheckQuitWait
FunctionEnd

; Stops here with STOPPED as the exit status, after telling why (a message box unless silent).
!macro StopBecause TEXT
  DetailPrint "${TEXT}"
  MessageBox MB_ICONSTOP|MB_OK "${TEXT}" /SD IDOK
  SetErrorLevel ${STOPPED}
  Quit
!macroend

; Asks the client running for this user to quit, through its one-instance channel, and waits
; until its process has ended. HELPER: zorvik-quit.exe (0: it quit, 3: none was running).
!macro QuitRunningClient HELPER
  StrCpy $ClientWasRunning 0
  nsExec::ExecToLog '"${HELPER}" --wait $QuitWait'
  Pop $0
  ${If} $0 == 0
    StrCpy $ClientWasRunning 1
  ${ElseIf} $0 != 3
    !insertmacro StopBecause "Zorvik is still running and did not quit when asked. Quit it from its icon in the notification area and run this again."
  ${EndIf}
!macroend

; A file of the installation that is still open (a client that is not ours to ask, an older one
; that does not understand the request) stops before anything is replaced or removed. A process
; that has just ended may hold its files for a moment longer: tried for up to 10 s.
!macro StopIfInUse FILE
  ${If} ${FileExists} "${FILE}"
    StrCpy $2 0
    ${Do}
      ClearErrors
      FileOpen $1 "${FILE}" a
      ${IfNot} ${Errors}
        FileClose $1
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
      ${If} $2 >= 20
        !insertmacro StopBecause "${FILE} is in use: Zorvik still runs. Quit it from its icon in the notification area and run this again."
      ${EndIf}
      Sleep 500
    ${Loop}
  ${EndIf}
!macroend

Section "Install"
  SetShellVarContext current
  InitPluginsDir
  SetOutPath "$PLUGINSDIR\quit"
  !include "${LISTS}\quit-helper.nsh"
  !insertmacro QuitRunningClient "$PLUGINSDIR\quit\zorvik-quit.exe"
  !insertmacro StopIfInUse "$INSTDIR\zorvik.exe"
  !insertmacro StopIfInUse "$INSTDIR\Qt6Core.dll"

  ; The client reads its window images from assets\ beside it, and shortcuts start it in
  ; $OUTDIR: the installation folder.
  !include "${LISTS}\install-files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zorvik.exe" "" "$INSTDIR\zorvik.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Company"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvik.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ${If} $ClientWasRunning == 1
    DetailPrint "Starting Zorvik again"
    Exec '"$INSTDIR\zorvik.exe"'
  ${EndIf}
SectionEnd

; The stored record (HKCU\Software\Company\Veltrane) and the punch journal stay: they are the
; operator's sign-in, terminal list and punches, kept for a later installation. Files that the
; installer did not put there (the operator's own) stay, and so does the folder holding them.
; A file that cannot be removed (a process that has just ended may hold its files for a moment
; longer) is tried again for up to 10 s; then the uninstaller says which one and stops, still
; listed, so that it can be run again.
Section "Uninstall"
  SetShellVarContext current
  ; The quit helper runs from a copy in the uninstaller's temporary folder, so that none of the
  ; installed files is held by it when they are removed; from the installation when it cannot be
  ; copied.
  ${If} ${FileExists} "$INSTDIR\zorvik-quit.exe"
    InitPluginsDir
    CreateDirectory "$PLUGINSDIR\quit"
    ClearErrors
    !include "${LISTS}\quit-helper-copy.nsh"
    ${If} ${Errors}
      !insertmacro QuitRunningClient "$INSTDIR\zorvik-quit.exe"
    ${Else}
      !insertmacro QuitRunningClient "$PLUGINSDIR\quit\zorvik-quit.exe"
    ${EndIf}
  ${EndIf}
  !insertmacro StopIfInUse "$INSTDIR\zorvik.exe"
  !insertmacro StopIfInUse "$INSTDIR\Qt6Core.dll"

  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  StrCpy $3 0
  ${Do}
    !include "${LISTS}\uninstall-files.nsh"
    !include "${LISTS}\installed-left.nsh"
    ${If} $4 == ""
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
    ${If} $3 >= 20
      !insertmacro StopBecause "$4 could not be removed: it is in use. Quit Zorvik (and whatever else uses it), or restart the computer, and run the uninstaller again."
    ${EndIf}
    Sleep 500
  ${Loop}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

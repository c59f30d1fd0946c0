; The Windows installer: for the current user (no administrator needed, the default) or, with
; /AllUsers or the choice on the first page, for everyone under Program Files. A Start-menu
; entry, an entry in Add or Remove Programs, and an uninstaller. /S installs silently, /D=FOLDER
; (last on the command line) chooses the folder. An installed copy is upgraded where it is: its
; own uninstaller takes away what it installed, then the new files go in; a /D elsewhere moves it.
; Nothing is changed while the program runs: the installer asks to close it, and a silent run
; ends with exit code 2.
; makensis -DVERSION=1.3 -DSOURCE=<program folder> -DICON=<tembrel.ico> -DOUTFILE=<setup.exe>
;   -DLICENCE_FILES=<.nsh that deletes the licences/ files, made by scripts/package-windows>
; A 64-bit installer for a 64-bit program: it runs where the program can, Wine without its
; 32-bit half included.
Target amd64-unicode
SetCompressor /SOLID lzma

!define APPNAME "Tembrel"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\Tembrel"

; The folder given with /D, which neither the installed copy's folder nor a change of install
; mode may override.
Var ChosenFolder
; The installed copy that this install replaces, if any.
Var InstalledFolder

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${APPNAME}"
; An installed copy decides both the mode (the hive its entry is in) and the folder.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_FUNCTION onInstallModeChosen
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_MUI
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

Name "${APPNAME}"
OutFile "${OUTFILE}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tembrel.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Whether a program of FOLDER runs: a running program's file cannot be opened for writing with
; no sharing. Pushes 1 or 0.
!macro PROGRAM_RUNS_FUNCTION PREFIX
Function ${PREFIX}programRuns
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 0
  ${ForEach} $1 0 1 + 1
    ${If} $1 == 0
      StrCpy $2 "$0\Tembrel.exe"
    ${Else}
      StrCpy $2 "$0\codec.exe"
    ${EndIf}
    ${If} ${FileExists} $2
      System::Call 'kernel32::CreateFileW(w r2, i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p.r2'
      ${If} $2 P= -1
        StrCpy $3 1
      ${Else}
        System::Call 'kernel32::CloseHandle(p r2)'
      ${EndIf}
    ${EndIf}
  ${Next}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro PROGRAM_RUNS_FUNCTION ""
!insertmacro PROGRAM_RUNS_FUNCTION "un."

; Waits until no program of FOLDER runs, asking the user to close it; quits (exit code 2) when
; the user cancels or when silent. ABORT: Quit in .onInit, Abort in a section.
!macro WAIT_UNTIL_CLOSED PREFIX FOLDER ABORT
  ${Do}
    Push "${FOLDER}"
    Call ${PREFIX}programRuns
    Pop $R9
    ${If} $R9 == 0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Tembrel is running from ${FOLDER}.$\r$\nClose it, then choose Retry." /SD IDCANCEL IDRETRY +3
    SetErrorLevel 2
    ${ABORT}
  ${Loop}
!macroend

Function onInstallModeChosen
  ; The installed copy of this mode, as the plug-in found it in the registry.
  ReadRegStr $InstalledFolder SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $ChosenFolder != ""
    StrCpy $INSTDIR $ChosenFolder
  ${EndIf}
FunctionEnd

Function .onInit
  SetRegView 64
  ; /D has set INSTDIR before this runs; the plug-in's init would replace it.
  StrCpy $ChosenFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $InstalledFolder != ""
    !insertmacro WAIT_UNTIL_CLOSED "" "$InstalledFolder" Quit
  ${EndIf}
  !insertmacro WAIT_UNTIL_CLOSED "" "$INSTDIR" Quit
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
  !insertmacro WAIT_UNTIL_CLOSED "un." "$INSTDIR" Quit
FunctionEnd

; The highest folder of FOLDER's chain that does not exist yet (what creating FOLDER makes), or
; "" when FOLDER exists.
Function firstMissingFolder
  Exch $0
  Push $1
  StrCpy $1 ""
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $1 $0
    ${GetParent} $0 $0
    ${If} $0 == ""
      ${Break}
    ${EndIf}
  ${Loop}
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd

; Removes FOLDER and its parents up to TOP while they are empty. A macro, so that both the
; installer (an old copy's folders) and the uninstaller use it.
!macro REMOVE_EMPTY_FOLDERS FOLDER TOP
  StrCpy $R8 "${FOLDER}"
  StrCpy $R7 "${TOP}"
  ${Do}
    ClearErrors
    RMDir $R8
    ${If} ${Errors}
    ${OrIf} $R7 == ""
    ${OrIf} $R8 == $R7
      ${Break}
    ${EndIf}
    ${GetParent} $R8 $R8
  ${LoopUntil} $R8 == ""
!macroend

Section "Tembrel"
  ; The pages may have taken time, and the folder may have changed.
  ${If} $InstalledFolder != ""
    !insertmacro WAIT_UNTIL_CLOSED "" "$InstalledFolder" Abort
  ${EndIf}
  !insertmacro WAIT_UNTIL_CLOSED "" "$INSTDIR" Abort

  ; The installed copy goes first, by its own uninstaller, which knows what it installed (in
  ; place: _?= makes it wait and leaves it there to be deleted here).
  StrCpy $R6 ""
  ${If} $InstalledFolder != ""
  ${AndIf} ${FileExists} "$InstalledFolder\Uninstall.exe"
    ReadRegStr $R6 SHCTX "${UNINSTALL_KEY}" "CreatedFolder"
    ExecWait '"$InstalledFolder\Uninstall.exe" /S /$MultiUser.InstallMode _?=$InstalledFolder' $R5
    ${If} $R5 != 0
      DetailPrint "The installed copy in $InstalledFolder could not be removed ($R5)."
      SetErrorLevel 2
      Abort
    ${EndIf}
    Delete "$InstalledFolder\Uninstall.exe"
    !insertmacro REMOVE_EMPTY_FOLDERS "$InstalledFolder" "$R6"
  ${EndIf}

  ; What creating the folder makes, for the uninstaller to take away again; likewise the
  ; uninstall entries' parent key, when this is the first program of the user to have one.
  Push $INSTDIR
  Call firstMissingFolder
  Pop $R4
  ; A folder the old copy's install made, and that a file of the user's has kept, is still ours.
  ${If} $R4 == ""
  ${AndIf} $InstalledFolder == $INSTDIR
    StrCpy $R4 $R6
  ${EndIf}
  ClearErrors
  EnumRegKey $R3 SHCTX "${UNINSTALL_PARENT}" 0
  ${If} ${Errors}
    StrCpy $R3 1
  ${Else}
    StrCpy $R3 0
  ${EndIf}

  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tembrel.lnk" "$INSTDIR\Tembrel.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Tembrel"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Tembrel developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tembrel.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "CreatedFolder" "$R4"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "CreatedParentKey" $R3
SectionEnd

Section "Uninstall"
  ; The entry and the Start-menu link are this copy's only while the entry names its folder;
  ; otherwise they belong to another copy, which keeps them.
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "CreatedFolder"
    ReadRegDWORD $R2 SHCTX "${UNINSTALL_KEY}" "CreatedParentKey"
    Delete "$SMPROGRAMS\Tembrel.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${If} $R2 == 1
      DeleteRegKey /ifempty SHCTX "${UNINSTALL_PARENT}"
    ${EndIf}
  ${Else}
    StrCpy $R1 ""
  ${EndIf}
  ; Only what the installer put there: a user's file in the folder stays, and so the folder.
  Delete "$INSTDIR\Tembrel.exe"
  Delete "$INSTDIR\codec.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\platforms\qwindows.dll"
  RMDir "$INSTDIR\platforms"
  Delete "$INSTDIR\styles\qwindowsvistastyle.dll"
  RMDir "$INSTDIR\styles"
  ; The licence texts, file by file (the list is made with the program folder).
  !include "${LICENCE_FILES}"
  Delete "$INSTDIR\Uninstall.exe"
  ; The folder, and the parents that installing it made, while they are empty.
  !insertmacro REMOVE_EMPTY_FOLDERS "$INSTDIR" "$R1"
SectionEnd

; The setup program of the Windows server, for one user of the machine: no administrator rights,
; installed by default into %LOCALAPPDATA%\Programs\Vantel (a folder the user can write, since the
; program writes its settings beside itself), registered under HKCU in "Apps & features".
;
; What it guarantees:
; - the restaurant's own files are never overwritten: Vantel.UDL and VantelWebService.ini are not
;   shipped at all (an example data link is, under another name), and the images are installed only
;   where none exist yet;
; - a running server is ended politely first (WM_CLOSE to its hidden window, which it treats as
;   "Sair"), within a bounded wait, both by the setup program and by the uninstaller;
; - the uninstaller removes what the setup program put there and keeps the data link, the settings
;   and images that are not the shipped ones (and so the folder, when any of them is there);
; - "/S" runs it without any window, "/D=C:\folder" (last on the line) picks the folder.
;
; Built by packaging/windows/build-installer, which passes:
;   VERSION      x.y.z, the project's version
;   PROGRAM      the path of VantelWebService.exe
;   EXAMPLE_UDL  the path of the example data link (UTF-16LE with BOM)
;   OUTFILE      the path of the setup program to write
; The script is UTF-8 (makensis -INPUTCHARSET UTF8). It finds the icon and the demo images from its
; own folder, so makensis is given its full path (as build-installer does).

; A 64-bit setup program for a 64-bit program: it runs where the server runs (and Wine's 64-bit
; prefixes run it without a 32-bit Wine).
Target amd64-unicode
Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | PROGRAM | EXAMPLE_UDL | OUTFILE
  !error "Pass -DVERSION=x.y.z -DPROGRAM=... -DEXAMPLE_UDL=... -DOUTFILE=... (see build-installer)"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define APP_NAME "Vantel - Servidor Mobile"
!define APP_EXE "VantelWebService.exe"
!define PUBLISHER "Vantel"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VantelWebService"
!define MENU_FOLDER "$SMPROGRAMS\Vantel"
!define SHORTCUT_NAME "${APP_NAME}.lnk"
!define UNINSTALL_SHORTCUT_NAME "Desinstalar ${APP_NAME}.lnk"
; The running server's hidden window: its class and title.
!define SERVER_WINDOW_CLASS "TVantelServerForm"
!define SERVER_WINDOW_TITLE "${APP_NAME}"
; How long the server may take to end once asked: it lets calls already running answer for up to
; 5 s, and Wine or a busy machine may be slow to start the message loop's work.
!define CLOSE_WAIT_STEPS 150   ; x 200 ms = 30 s
!define RELEASE_WAIT_STEPS 50  ; x 200 ms = 10 s for the ended process to let go of its executable
!define SOURCE_ROOT "${__FILEDIR__}/../.."

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vantel"
; An upgrade goes where the earlier version went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"

; ---- Pages (Modern UI 2), in Portuguese (Portugal) only.

!define MUI_ICON "${SOURCE_ROOT}/app/windows/VantelWebService.ico"
!define MUI_UNICON "${SOURCE_ROOT}/app/windows/VantelWebService.ico"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!define MUI_WELCOMEPAGE_TITLE_3LINES
!define MUI_WELCOMEPAGE_TEXT "Este assistente instala o ${APP_NAME} ${VERSION} na sua pasta de utilizador, sem privilégios de administrador.$\r$\n$\r$\nSe o servidor estiver em execução, será terminado antes da instalação. O ficheiro de ligação à base de dados (Vantel.UDL), as definições (VantelWebService.ini) e as imagens do restaurante que já existam na pasta são mantidos.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "O ${APP_NAME} foi instalado e passa a iniciar com a sua sessão do Windows.$\r$\n$\r$\nPara o ligar à base de dados do ponto de venda, copie Vantel.UDL.exemplo para Vantel.UDL, na pasta de instalação, e ajuste-o."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Iniciar o servidor agora"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Abrir a pasta de instalação"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Portuguese"

VIAddVersionKey /LANG=${LANG_PORTUGUESE} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "FileDescription" "Instalação do ${APP_NAME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "ProductVersion" "${VERSION}"

; ---- Ending a running server, for the setup program and the uninstaller alike.

; Sends WM_CLOSE to the server's hidden window and waits for the window to go, then for the
; process to let go of $INSTDIR's executable. When the server does not end in time, the user may
; end it and try again; in silent mode, or on "Cancelar", the setup stops without a change.
!macro DEFINE_END_RUNNING_SERVER PREFIX
Function ${PREFIX}EndRunningServer
  Push $0
  Push $1
  ${Do}
    FindWindow $0 "${SERVER_WINDOW_CLASS}" "${SERVER_WINDOW_TITLE}"
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    DetailPrint "A terminar o servidor em execução..."
    ; Answered once "Sair" has run; the time-out only keeps a hung server from holding the setup.
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=10000
    StrCpy $1 0
    ${Do}
      FindWindow $0 "${SERVER_WINDOW_CLASS}" "${SERVER_WINDOW_TITLE}"
      ${If} $0 = 0
      ${OrIf} $1 >= ${CLOSE_WAIT_STEPS}
        ${Break}
      ${EndIf}
      Sleep 200
      IntOp $1 $1 + 1
    ${Loop}
    ${If} $0 <> 0
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "O ${APP_NAME} continua em execução e não terminou.$\r$\nTermine-o no menu do seu ícone (Sair) e escolha Repetir." /SD IDCANCEL IDRETRY retry
      Abort "O ${APP_NAME} continua em execução."
      retry:
    ${EndIf}
  ${Loop}
  ; The window goes before the process ends: the executable can be replaced or removed once the
  ; process no longer holds it.
  ${If} ${FileExists} "$INSTDIR\${APP_EXE}"
    StrCpy $1 0
    ${Do}
      ClearErrors
      FileOpen $0 "$INSTDIR\${APP_EXE}" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      ${If} $1 >= ${RELEASE_WAIT_STEPS}
        ${Break}
      ${EndIf}
      Sleep 200
      IntOp $1 $1 + 1
    ${Loop}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_END_RUNNING_SERVER ""
!insertmacro DEFINE_END_RUNNING_SERVER "un."

; ---- Install.

Section "-Programa"
  SetShellVarContext current
  Call EndRunningServer
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=${APP_EXE}" "${PROGRAM}"
  File "/oname=Vantel.UDL.exemplo" "${EXAMPLE_UDL}"
  ; The restaurant's own images stay: the demo ones go only where none is.
  SetOverwrite off
  File "${SOURCE_ROOT}/scripts/demo/logotipo.png"
  File "${SOURCE_ROOT}/scripts/demo/banner.png"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${SHORTCUT_NAME}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
  CreateShortcut "${MENU_FOLDER}\${UNINSTALL_SHORTCUT_NAME}" "$INSTDIR\${UNINSTALLER}"
  ; Started with the user's session.
  CreateShortcut "$SMSTARTUP\${SHORTCUT_NAME}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; ---- Uninstall.

; Whether two files hold the same bytes: $0 is "1" when they do, "0" otherwise (or when either
; cannot be read). Expects the two paths on the stack, the first pushed first.
Function un.SameContent
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $0 0
  ClearErrors
  FileOpen $R2 $R0 r
  ${IfNot} ${Errors}
    FileOpen $R3 $R1 r
    ${IfNot} ${Errors}
      FileSeek $R2 0 END $R4
      FileSeek $R3 0 END $R5
      ${If} $R4 = $R5
        FileSeek $R2 0 SET
        FileSeek $R3 0 SET
        StrCpy $0 1
        ${Do}
          ClearErrors
          FileReadByte $R2 $R4
          ${If} ${Errors}
            ${Break}  ; the end of both files: equal sizes
          ${EndIf}
          FileReadByte $R3 $R5
          ${If} $R4 <> $R5
            StrCpy $0 0
            ${Break}
          ${EndIf}
        ${Loop}
      ${EndIf}
      FileClose $R3
    ${EndIf}
    FileClose $R2
  ${EndIf}
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R0
  Pop $R1
FunctionEnd

; Removes an image of the folder when it is the shipped one: an image the restaurant put there stays.
!macro REMOVE_SHIPPED_IMAGE NAME
  SetDetailsPrint none
  File "/oname=$PLUGINSDIR\${NAME}" "${SOURCE_ROOT}/scripts/demo/${NAME}"
  SetDetailsPrint both
  Push "$INSTDIR\${NAME}"
  Push "$PLUGINSDIR\${NAME}"
  Call un.SameContent
  ${If} $0 = 1
    Delete "$INSTDIR\${NAME}"
  ${EndIf}
!macroend

Section "Uninstall"
  SetShellVarContext current
  Call un.EndRunningServer
  InitPluginsDir
  Delete "$INSTDIR\${APP_EXE}"
  Delete "$INSTDIR\Vantel.UDL.exemplo"
  !insertmacro REMOVE_SHIPPED_IMAGE "logotipo.png"
  !insertmacro REMOVE_SHIPPED_IMAGE "banner.png"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: Vantel.UDL, VantelWebService.ini and the restaurant's images keep it.
  RMDir "$INSTDIR"

  Delete "$SMSTARTUP\${SHORTCUT_NAME}"
  Delete "${MENU_FOLDER}\${SHORTCUT_NAME}"
  Delete "${MENU_FOLDER}\${UNINSTALL_SHORTCUT_NAME}"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

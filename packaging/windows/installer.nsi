; The setup program of the Windows server, for one user of the machine: no administrator rights,
; installed by default into %LOCALAPPDATA%\Programs\Vantel (a folder the user can write, since the
; program writes its settings beside itself), registered under HKCU in "Apps & features".
;
; What it guarantees:
; - the restaurant's own files are never overwritten: Vantel.UDL and VantelWebService.ini are not
;   shipped at all (an example data link is, under another name), and the images are installed only
;   where none exist yet;
; - a running server is ended politely first (WM_CLOSE to its hidden window, which it treats as
;   "Sair"), within a bounded wait, both by the setup program and by the uninstaller; when it cannot
;   be ended (it does not answer, does not end, or its executable stays in use, as by a copy in
;   another session of the user), nothing is changed: the setup program and the uninstaller stop
;   with a message (Retry / Cancel), and in silent mode with exit code 2;
; - the uninstaller removes what the setup program put there and keeps the data link, the settings
;   and images that are not the shipped ones (and so the folder, when any of them is there);
; - "/S" runs it without any window, "/D=C:\folder" (last on the line) picks the folder; the same
;   quoted as one argument ("/D=C:\Vantel Teste", as PowerShell passes a folder with blanks) too;
; - every run appends what it did, or why it stopped, to %TEMP%\VantelWebService-setup.log
;   (UTF-16LE), so that a silent run can be followed.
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
; How long the server may take to answer WM_CLOSE: it answers once "Sair" has stopped serving,
; which lets calls already running answer for up to 5 s. A window that takes longer does not respond.
!define CLOSE_ANSWER_MS 10000
; How long its window may take to go once it answered: Wine or a busy machine may be slow.
!define CLOSE_WAIT_STEPS 150   ; x 200 ms = 30 s
!define RELEASE_WAIT_STEPS 50  ; x 200 ms = 10 s for the ended process to let go of its executable
!define LOG_FILE "$TEMP\VantelWebService-setup.log"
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

; The stock Portuguese texts that read as Brazilian Portuguese are replaced, here and after
; MUI_LANGUAGE below.
!define MUI_WELCOMEPAGE_TITLE "Bem-vindo ao assistente de instalação do ${APP_NAME}"
!define MUI_WELCOMEPAGE_TITLE_3LINES
!define MUI_WELCOMEPAGE_TEXT "Este assistente instala o ${APP_NAME} ${VERSION} na sua pasta de utilizador, sem privilégios de administrador.$\r$\n$\r$\nSe o servidor estiver em execução, será terminado antes da instalação. O ficheiro de ligação à base de dados (Vantel.UDL), as definições (VantelWebService.ini) e as imagens do restaurante que já existam na pasta são mantidos.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_TEXT "A instalar"
!define MUI_PAGE_HEADER_SUBTEXT "Aguarde enquanto o ${APP_NAME} é instalado."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Instalação concluída"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Instalação interrompida"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "A instalação não foi concluída; nada foi alterado."
!insertmacro MUI_PAGE_INSTFILES
!undef MUI_INSTFILESPAGE_ABORTHEADER_TEXT  ; the page leaves these two defined
!undef MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT
!define MUI_FINISHPAGE_TITLE "A concluir a instalação do ${APP_NAME}"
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
!define MUI_PAGE_HEADER_TEXT "A desinstalar"
!define MUI_PAGE_HEADER_SUBTEXT "Aguarde enquanto o ${APP_NAME} é desinstalado."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Desinstalação concluída"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Desinstalação interrompida"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "A desinstalação não foi concluída; nada foi removido."
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Portuguese"

; The installer's own texts (captions, the lines of "Ver detalhes") in European Portuguese.
LangString ^DirSubCaption ${LANG_PORTUGUESE} ": Pasta de instalação"
LangString ^InstallingSubCaption ${LANG_PORTUGUESE} ": A instalar ficheiros"
LangString ^UninstallingSubCaption ${LANG_PORTUGUESE} ": A desinstalar"
LangString ^UninstallingSubText ${LANG_PORTUGUESE} "A desinstalar de:"
LangString ^CreateFolder ${LANG_PORTUGUESE} "A criar a pasta: "
LangString ^CreateShortcut ${LANG_PORTUGUESE} "A criar o atalho: "
LangString ^CreatedUninstaller ${LANG_PORTUGUESE} "Desinstalador criado: "
LangString ^Delete ${LANG_PORTUGUESE} "A apagar o ficheiro: "
LangString ^ExecShell ${LANG_PORTUGUESE} "A abrir: "
LangString ^Exec ${LANG_PORTUGUESE} "A executar: "
LangString ^Extract ${LANG_PORTUGUESE} "A extrair: "
LangString ^ErrorWriting ${LANG_PORTUGUESE} "A extrair: erro ao escrever o ficheiro "
LangString ^RemoveFolder ${LANG_PORTUGUESE} "A remover a pasta: "
LangString ^Rename ${LANG_PORTUGUESE} "A mudar o nome: "

VIAddVersionKey /LANG=${LANG_PORTUGUESE} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "FileDescription" "Instalação do ${APP_NAME}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_PORTUGUESE} "ProductVersion" "${VERSION}"

; ---- The log, and ending a running server, for the setup program and the uninstaller alike.

; Appends a line to the log: the date and time, who writes it and the text on the stack.
!macro DEFINE_LOG PREFIX WHO
Function ${PREFIX}Log
  Exch $R0
  Push $R1
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  ClearErrors
  FileOpen $R1 "${LOG_FILE}" a
  ${IfNot} ${Errors}
    FileSeek $R1 0 END
    FileWriteUTF16LE /BOM $R1 "$2-$1-$0 $4:$5:$6  ${WHO} ${VERSION}: $R0$\r$\n"
    FileClose $R1
  ${EndIf}
  DetailPrint $R0
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Pop $R1
  Pop $R0
FunctionEnd
!macroend
!insertmacro DEFINE_LOG "" "instalação"
!insertmacro DEFINE_LOG "un." "desinstalação"

; Asks the running server to end (WM_CLOSE to its hidden window) and waits for the window to go,
; then for the executable in $INSTDIR to be free. Sets $0 to "" when it is, else to why not.
!macro DEFINE_CLOSE_SERVER PREFIX
Function ${PREFIX}CloseServer
  Push $1
  Push $2
  StrCpy $0 ""
  FindWindow $1 "${SERVER_WINDOW_CLASS}" "${SERVER_WINDOW_TITLE}"
  ${If} $1 <> 0
    DetailPrint "A terminar o servidor em execução..."
    ClearErrors
    SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=${CLOSE_ANSWER_MS}
    ${If} ${Errors}
      StrCpy $0 "O ${APP_NAME} em execução não responde ao pedido para terminar."
    ${Else}
      StrCpy $2 0
      ${Do}
        FindWindow $1 "${SERVER_WINDOW_CLASS}" "${SERVER_WINDOW_TITLE}"
        ${If} $1 = 0
        ${OrIf} $2 >= ${CLOSE_WAIT_STEPS}
          ${Break}
        ${EndIf}
        Sleep 200
        IntOp $2 $2 + 1
      ${Loop}
      ${If} $1 <> 0
        StrCpy $0 "O ${APP_NAME} em execução não terminou."
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ; The window goes before the process ends; a copy whose window is not on this desktop (another
  ; session of the user) has none to close. The executable is free once no process holds it.
  ${If} $0 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${APP_EXE}"
    StrCpy $2 0
    ${Do}
      ClearErrors
      FileOpen $1 "$INSTDIR\${APP_EXE}" a
      ${IfNot} ${Errors}
        FileClose $1
        ${Break}
      ${EndIf}
      ${If} $2 >= ${RELEASE_WAIT_STEPS}
        StrCpy $0 "O ${APP_NAME} continua em execução ($INSTDIR\${APP_EXE} está em uso), talvez noutra sessão deste utilizador."
        ${Break}
      ${EndIf}
      Sleep 200
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_SERVER ""
!insertmacro DEFINE_CLOSE_SERVER "un."

; Ends a running server before anything is changed. When it cannot be ended, the user may end it
; and try again; on "Cancelar", and in silent mode, the run stops here with nothing changed (exit
; code 2) and the log says why.
!macro DEFINE_END_RUNNING_SERVER PREFIX NOTHING_DONE
Function ${PREFIX}EndRunningServer
  Push $0
  ${Do}
    Call ${PREFIX}CloseServer
    ${If} $0 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$0$\r$\n$\r$\nTermine-o (no menu do seu ícone, Sair) e escolha Repetir." /SD IDCANCEL IDRETRY retry
    Push "$0 ${NOTHING_DONE}"
    Call ${PREFIX}Log
    Abort
    retry:
  ${Loop}
  Pop $0
FunctionEnd
!macroend
!insertmacro DEFINE_END_RUNNING_SERVER "" "Nada foi instalado."
!insertmacro DEFINE_END_RUNNING_SERVER "un." "Nada foi removido."

; ---- The folder given on the command line.

; NSIS takes "/D=folder" only unquoted and last on the line. The same argument quoted whole, as
; PowerShell passes a folder with blanks ("/D=C:\Vantel Teste"), is taken here instead of being
; ignored for the default folder.
Function .onInit
  Push $0
  Push $1
  Push $2
  StrLen $2 $CMDLINE
  StrCpy $0 0
  ${DoWhile} $0 < $2
    StrCpy $1 $CMDLINE 4 $0
    ${If} $1 S== '"/D='
      IntOp $0 $0 + 4
      StrCpy $1 $CMDLINE "" $0
      StrCpy $0 0
      ${Do}
        StrCpy $2 $1 1 $0
        ${If} $2 == '"'
        ${OrIf} $2 == ""
          ${Break}
        ${EndIf}
        IntOp $0 $0 + 1
      ${Loop}
      StrCpy $INSTDIR $1 $0
      ${Break}
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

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
  Push "Instalado em $INSTDIR"
  Call Log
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
  ${If} ${FileExists} "$INSTDIR\*.*"
    Push "Desinstalado de $INSTDIR (a pasta fica, com os ficheiros do restaurante)"
  ${Else}
    Push "Desinstalado de $INSTDIR"
  ${EndIf}
  Call un.Log
SectionEnd

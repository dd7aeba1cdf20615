@echo off
rem Deploy the site to the share
set SOURCE=C:\sites\www
set TARGET=\\fileserver\www$
set LOG=%TEMP%\deploy.log
echo %DATE% %TIME% starting > "%LOG%"
net use Z: %TARGET% /persistent:no
robocopy "%SOURCE%" Z:\ /MIR /R:2 /W:5 /LOG+:"%LOG%"
if %ERRORLEVEL% GEQ 8 (
  echo Copy failed, see %LOG%
  net use Z: /delete
  exit /b %ERRORLEVEL%
)
xcopy /E /I /Y config Z:\config
del /Q Z:\cache\*.*
net use Z: /delete
call :notify "deploy finished"
pause
exit /b 0
:notify
echo %~1
msg * %~1
goto :eof

@echo off

echo Done.

echo Building %PROJECT%...

set NAME=release

set PATH=%PATH%;C:\tools

cd %USERPROFILE%\Documents

if "%1"=="" goto usage

if errorlevel 1 exit /b 1

call build.bat

copy /y config.ini dist\

del /q *.tmp

mkdir out

xcopy src dist /e /i /y

pause

rem Clean the output folder

for /r %%i in (*.log) do del "%%i"

setlocal enabledelayedexpansion

:usage
echo usage: %~nx0 TARGET

start "" notepad.exe

goto :eof

set /p NAME=Enter a name: 

exit /b 0

dir /b *.txt > files.txt

ping -n 3 127.0.0.1 > nul

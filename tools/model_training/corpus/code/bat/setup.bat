@echo off
title Setup
echo ===============================
echo   Installing developer tools
echo ===============================
where git >nul 2>nul
if %errorlevel% neq 0 (
    echo Git is not installed.
    goto :end
)
set /p NAME=Enter project name: 
if "%NAME%"=="" set NAME=demo
mkdir %USERPROFILE%\projects\%NAME%
cd /d %USERPROFILE%\projects\%NAME%
git init
echo # %NAME% > README.md
setx PROJECT_HOME "%CD%"
for /l %%n in (1,1,3) do echo step %%n
if exist package.json (
    call npm install
) else (
    echo no package.json
)
:end
echo Finished at %TIME%
endlocal
exit /b 0

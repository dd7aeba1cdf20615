@echo off
setlocal enabledelayedexpansion

set PROJECT=%~dp0
set BUILD_DIR=%PROJECT%build
set CONFIG=Release

if "%1"=="debug" set CONFIG=Debug
if "%1"=="clean" goto clean

echo Building %CONFIG% in %BUILD_DIR%
if not exist "%BUILD_DIR%" mkdir "%BUILD_DIR%"
pushd "%BUILD_DIR%"
cmake .. -G "Visual Studio 17 2022" -A x64
if errorlevel 1 goto error
cmake --build . --config %CONFIG%
if %ERRORLEVEL% neq 0 goto error
popd

for %%f in ("%BUILD_DIR%\%CONFIG%\*.exe") do (
    echo Found %%~nxf
    copy /Y "%%f" "%PROJECT%dist\" >nul
)

set COUNT=0
for /f "tokens=*" %%a in ('dir /b "%PROJECT%dist"') do (
    set /a COUNT+=1
    echo !COUNT!: %%a
)
echo Done.
goto :eof

:clean
echo Cleaning...
rmdir /s /q "%BUILD_DIR%"
goto :eof

:error
echo Build failed with error %ERRORLEVEL%
popd
exit /b 1

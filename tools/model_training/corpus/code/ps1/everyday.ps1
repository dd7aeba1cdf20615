Write-Host "Done"

Write-Host "Total: $total"

$name = "Ada"

$items = @(1, 2, 3)

$ages = @{ Ada = 36; Grace = 45 }

Get-Service | Where-Object Status -eq 'Running'

Get-Content .\notes.txt | Select-Object -First 5

foreach ($item in $items) {
    Write-Output $item
}

function Get-Greeting {
    param([string]$Name)

Set-Location C:\Projects

$files | ForEach-Object { $_.Name }

Import-Module ActiveDirectory

Start-Process notepad.exe

if (Test-Path $path) {

$json = Get-Content config.json | ConvertFrom-Json

New-Item -ItemType Directory -Path .\out

Invoke-WebRequest -Uri $url -OutFile page.html

$count = ($items | Measure-Object).Count

Remove-Item -Recurse -Force .\build

$date = Get-Date -Format "yyyy-MM-dd"

Write-Error "Not found: $path"

Set-ExecutionPolicy RemoteSigned -Scope CurrentUser

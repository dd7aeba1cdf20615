Get-Process | Sort-Object CPU -Descending | Select-Object -First 5

$env:PATH += ";C:\Tools\bin"

Set-ExecutionPolicy RemoteSigned -Scope CurrentUser

Get-Content .\app.log -Tail 20 -Wait

New-Item -ItemType Directory -Force -Path $target | Out-Null

Invoke-WebRequest -Uri $url -OutFile "$env:TEMP\setup.exe"

$services = Get-Service | Where-Object { $_.Status -eq 'Running' }

Import-Module ActiveDirectory

Copy-Item -Path .\dist\* -Destination $deployPath -Recurse

if (-not (Test-Path $configFile)) { Write-Error "missing $configFile"; exit 1 }

$data = Get-Content settings.json -Raw | ConvertFrom-Json

Start-Process notepad.exe -ArgumentList $file

param([string]$Name = "World")
Write-Output "Hello, $Name"

Get-ChildItem $folder -Directory | ForEach-Object { $_.FullName }

$result | Export-Csv -Path report.csv -NoTypeInformation

Restart-Service -Name Spooler

foreach ($user in $users) { Write-Host $user.Name }

[System.IO.File]::WriteAllText($path, $content)

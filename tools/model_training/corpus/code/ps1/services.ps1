$services = Get-Service | Where-Object { $_.Status -eq 'Running' }
$hash = @{}
foreach ($svc in $services) {
    $hash[$svc.Name] = $svc.DisplayName
}

if ($hash.Count -gt 0) {
    Write-Output "Running services: $($hash.Count)"
} elseif ($null -eq $hash) {
    throw "no services"
} else {
    Write-Error 'nothing running'
}

$processes = Get-Process | Select-Object -First 5 Name, Id, CPU
$processes | Format-Table -AutoSize

Import-Module ActiveDirectory
$users = Get-ADUser -Filter * -Properties LastLogonDate |
    Where-Object { $_.Enabled -and $_.LastLogonDate -lt (Get-Date).AddDays(-90) }
$users | Export-Csv -Path .\stale-users.csv -NoTypeInformation

New-Item -ItemType Directory -Force -Path "C:\Temp\Logs" | Out-Null
Invoke-WebRequest -Uri $env:HEALTH_URL -UseBasicParsing | Select-Object -ExpandProperty StatusCode
switch -Regex ($env:COMPUTERNAME) {
    '^WEB' { 'web server' }
    default { 'other' }
}

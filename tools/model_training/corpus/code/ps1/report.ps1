function Get-DiskReport {
    [CmdletBinding()]
    param(
        [string[]]$ComputerName = @($env:COMPUTERNAME),
        [ValidateRange(1, 100)][int]$WarnPercent = 15
    )
    foreach ($computer in $ComputerName) {
        $disks = Get-CimInstance -ClassName Win32_LogicalDisk -ComputerName $computer -Filter "DriveType = 3"
        foreach ($disk in $disks) {
            $free = [math]::Round(($disk.FreeSpace / $disk.Size) * 100, 1)
            [PSCustomObject]@{
                Computer = $computer
                Drive    = $disk.DeviceID
                FreePct  = $free
                Warning  = $free -lt $WarnPercent
            }
        }
    }
}

$report = Get-DiskReport -WarnPercent 20
$report | Where-Object Warning | ForEach-Object {
    Write-Warning "$($_.Computer) $($_.Drive) has only $($_.FreePct)% free"
}
$report | Export-Csv -Path "$PSScriptRoot\disks.csv" -NoTypeInformation -Encoding UTF8
$count = @($report).Count
Write-Output "Checked $count disks"
try {
    Test-Connection -ComputerName 'server01' -Count 1 -ErrorAction Stop | Out-Null
} catch [System.Net.NetworkInformation.PingException] {
    Write-Error "server01 is offline"
}

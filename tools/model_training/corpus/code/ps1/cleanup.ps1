[CmdletBinding(SupportsShouldProcess = $true)]
param(
    [Parameter(Mandatory = $true)]
    [string]$Path,

    [int]$Days = 30,

    [switch]$Recurse
)

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Get-OldFiles {
    param([string]$Folder, [datetime]$Before)
    Get-ChildItem -Path $Folder -File -Recurse:$Recurse |
        Where-Object { $_.LastWriteTime -lt $Before } |
        Sort-Object -Property Length -Descending
}

$cutoff = (Get-Date).AddDays(-$Days)
$files = Get-OldFiles -Folder $Path -Before $cutoff
$total = ($files | Measure-Object -Property Length -Sum).Sum

foreach ($file in $files) {
    if ($PSCmdlet.ShouldProcess($file.FullName, 'Remove')) {
        try {
            Remove-Item -LiteralPath $file.FullName -Force
            Write-Verbose "Removed $($file.Name)"
        }
        catch {
            Write-Warning "Could not remove $($file.FullName): $_"
        }
    }
}

Write-Host ("Freed {0:N1} MB from {1} files" -f ($total / 1MB), $files.Count)
$report = [PSCustomObject]@{ Path = $Path; Count = $files.Count; Cutoff = $cutoff }
$report | ConvertTo-Json | Out-File -FilePath (Join-Path $env:TEMP 'cleanup.json')

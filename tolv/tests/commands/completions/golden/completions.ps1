# PowerShell completion for tolv. Load it with: tolv completions powershell | Out-String | Invoke-Expression

using namespace System.Management.Automation

Register-ArgumentCompleter -Native -CommandName 'tolv', 'tolv.exe' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    $nodes = New-Object System.Collections.Hashtable ([StringComparer]::Ordinal)
    $nodes['tolv'] = @{
        subs = @('issue', 'completions', 'help')
        subsHelp = @('Work with issues', 'Print a script', 'Print this message or the help of the given subcommand(s)')
        opts = @('--config', '--verbose', '-v', '--help', '-h', '--version', '-V')
        optsHelp = @('Config file', 'More output, e.g. ''debug''', 'More output, e.g. ''debug''', 'Print help', 'Print help', 'Print version', 'Print version')
        valopts = @('--config')
        pos = @()
        posHelp = @()
        posfile = $false
    }
    $nodes['tolv__issue'] = @{
        subs = @('create', 'help')
        subsHelp = @('Create an issue', 'Print this message or the help of the given subcommand(s)')
        opts = @('--config', '--verbose', '-v', '--help', '-h')
        optsHelp = @('Config file', 'More output, e.g. ''debug''', 'More output, e.g. ''debug''', 'Print help', 'Print help')
        valopts = @('--config')
        pos = @()
        posHelp = @()
        posfile = $false
    }
    $nodes['tolv__issue__create'] = @{
        subs = @()
        subsHelp = @()
        opts = @('--summary', '--type', '--file', '-V', '--config', '--verbose', '-v', '--help', '-h')
        optsHelp = @('It’’s the ‘‘title’’, not "the body"', 'Issue type', 'Attachment', 'Attachment', 'Config file', 'More output, e.g. ''debug''', 'More output, e.g. ''debug''', 'Print help', 'Print help')
        valopts = @('--summary', '--type', '--file', '-V', '--config')
        pos = @()
        posHelp = @()
        posfile = $false
    }
    $nodes['tolv__issue__help'] = @{
        subs = @()
        subsHelp = @()
        opts = @()
        optsHelp = @()
        valopts = @()
        pos = @('create')
        posHelp = @('Create an issue')
        posfile = $false
    }
    $nodes['tolv__completions'] = @{
        subs = @()
        subsHelp = @()
        opts = @('--config', '--verbose', '-v', '--help', '-h')
        optsHelp = @('Config file', 'More output, e.g. ''debug''', 'More output, e.g. ''debug''', 'Print help', 'Print help')
        valopts = @('--config')
        pos = @('bash', 'zsh')
        posHelp = @('bash', 'zsh')
        posfile = $false
    }
    $nodes['tolv__help'] = @{
        subs = @()
        subsHelp = @()
        opts = @()
        optsHelp = @()
        valopts = @()
        pos = @('issue', 'completions')
        posHelp = @('Work with issues', 'Print a script')
        posfile = $false
    }
    $optionValues = New-Object System.Collections.Hashtable ([StringComparer]::Ordinal)
    $optionValues['tolv --config'] = 'files'
    $optionValues['tolv__issue --config'] = 'files'
    $optionValues['tolv__issue__create --type'] = @('Bug', 'Task')
    $optionValues['tolv__issue__create --file'] = 'files'
    $optionValues['tolv__issue__create -V'] = 'files'
    $optionValues['tolv__issue__create --config'] = 'files'
    $optionValues['tolv__completions --config'] = 'files'

    # The words before the one being completed.
    $words = @($commandAst.CommandElements | Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $key = 'tolv'
    $skip = $false
    for ($i = 1; $i -lt $words.Count; $i++) {
        $w = $words[$i]
        if ($skip) {
            $skip = $false
            continue
        }
        $node = $nodes[$key]
        if ($w.StartsWith('-')) {
            if (-not $w.Contains('=') -and $node.valopts -ccontains $w) {
                $skip = $true
            }
        } elseif ($node.subs -ccontains $w) {
            $key = $key + '__' + $w
        }
    }
    $node = $nodes[$key]

    function Offer($texts, $descriptions, $type) {
        for ($j = 0; $j -lt $texts.Count; $j++) {
            if ($texts[$j].StartsWith($wordToComplete, [StringComparison]::Ordinal)) {
                [CompletionResult]::new($texts[$j], $texts[$j], $type, $descriptions[$j])
            }
        }
    }

    if ($skip) {
        $spec = $optionValues[$key + ' ' + $words[-1]]
        # Nothing offered for a file: PowerShell then completes paths itself.
        if ($null -ne $spec -and $spec -isnot [string]) {
            Offer $spec $spec 'ParameterValue'
        }
    } elseif ($wordToComplete.StartsWith('-')) {
        Offer $node.opts $node.optsHelp 'ParameterName'
    } elseif ($node.subs.Count -gt 0) {
        Offer $node.subs $node.subsHelp 'ParameterValue'
    } elseif (-not $node.posfile) {
        Offer $node.pos $node.posHelp 'ParameterValue'
    }
}

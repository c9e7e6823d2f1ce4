# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for karvelin-cli: its commands and options, the memory types
# as the program itself lists them, the ports and files.

# The command and its FILE so far, past the options and their values.
function __karvelin_cli_arguments
    set -l skip 0
    for token in (commandline -opc)[2..-1]
        if test $skip -eq 1
            set skip 0
        else if contains -- $token -P --port -t --type --params --value --pad --format --log --bus-khz
            set skip 1
        else if not string match -q -- '-*' $token
            echo $token
        end
    end
end

function __karvelin_cli_wants_command
    test (count (__karvelin_cli_arguments)) -eq 0
end

# Only read, verify, write and convert take a FILE, and convert an OUT.
function __karvelin_cli_wants_file
    set -l arguments (__karvelin_cli_arguments)
    test (count $arguments) -eq 1; and contains -- $arguments[1] read verify write convert; and return 0
    test (count $arguments) -eq 2; and test $arguments[1] = convert
end

# The first column of "karvelin-cli types" from the program being completed,
# so that the list is the program's own.
function __karvelin_cli_types
    set -l program (commandline -opc)[1]
    command -q $program; or set program karvelin-cli
    # The name column is nine wide and may hold a space ("93C46 x16").
    $program types 2>/dev/null | tail -n +2 | string sub -l 9 | string trim -r
    echo detect
end

function __karvelin_cli_ports
    printf '%s\n' COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9
    for device in /dev/ttyACM* /dev/ttyUSB*
        echo $device
    end
    set -l token (commandline -ct)
    string match -q -- '*/*' $token; and __fish_complete_path $token
end

complete -c karvelin-cli -f
complete -c karvelin-cli -n __karvelin_cli_wants_command -a version -d "Print the board's firmware version"
complete -c karvelin-cli -n __karvelin_cli_wants_command -a detect -d 'Ask the board for the memory type'
complete -c karvelin-cli -n __karvelin_cli_wants_command -a read -d 'Read the memory into FILE'
complete -c karvelin-cli -n __karvelin_cli_wants_command -a verify -d 'Compare the memory with FILE'
complete -c karvelin-cli -n __karvelin_cli_wants_command -a write -d 'Write FILE into the memory, then verify it'
complete -c karvelin-cli -n __karvelin_cli_wants_command -a erase -d 'Fill the memory with one byte value'
complete -c karvelin-cli -n __karvelin_cli_wants_command -a types -d 'List the memory types'
complete -c karvelin-cli -n __karvelin_cli_wants_command -a convert -d 'Write the image of FILE as OUT, without a board'
complete -c karvelin-cli -n __karvelin_cli_wants_file -F

complete -c karvelin-cli -s P -l port -x -a '(__karvelin_cli_ports)' -d 'COM1..COM9 or a device path'
complete -c karvelin-cli -s t -l type -x -a '(__karvelin_cli_types)' -d 'The memory type'
complete -c karvelin-cli -l params -x -d 'A memory type by hand: TYPE,BITS,MASK,PAGE'
complete -c karvelin-cli -l no-verify -d 'write, erase: do not verify afterwards'
complete -c karvelin-cli -l value -x -d 'erase: the byte to fill with'
complete -c karvelin-cli -l pad -x -d 'write: the byte for what FILE does not hold'
complete -c karvelin-cli -l truncate -d 'write, verify: use the first bytes of a larger FILE'
complete -c karvelin-cli -l force -d 'read, write, erase: go ahead although another type is detected'
complete -c karvelin-cli -l format -x -a 'hex srec bin' -d 'The format of the file written or read'
complete -c karvelin-cli -s q -l quiet -d 'No progress bar and no messages but errors'
complete -c karvelin-cli -s v -l verbose -d 'A line per request; twice: every byte'
complete -c karvelin-cli -l json -d 'The result as one JSON object on standard output'
complete -c karvelin-cli -l dry-run -d 'write, erase: show what would be sent, send nothing'
complete -c karvelin-cli -l log -r -F -d 'Write every request and answer to FILE'
complete -c karvelin-cli -l fixed-pauses -d "Use the request table's fixed pauses"
complete -c karvelin-cli -l bus-khz -x -a '100 400 1000' -d 'The I2C bus speed where the board and the part allow it'
complete -c karvelin-cli -s h -l help -d 'Show the help'
complete -c karvelin-cli -l version -d "Show the program's version"

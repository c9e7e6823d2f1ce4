# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for karvelin-avrboard: its options, the memory types as the
# program itself names them, and files.

# The program names its types when it refuses one; --fill 256 keeps it from
# starting a board should it ever take the empty name.
function __karvelin_avrboard_types
    set -l program (commandline -opc)[1]
    command -q $program; or set program karvelin-avrboard
    $program --type '' --fill 256 2>&1 >/dev/null | string replace -rf '.*; known: ' '' | string split ', '
end

complete -c karvelin-avrboard -f
complete -c karvelin-avrboard -l type -x -a '(__karvelin_avrboard_types)' -d 'The memory on the board'
complete -c karvelin-avrboard -l fill -x -d 'Fill the memory with byte V'
complete -c karvelin-avrboard -l pattern -d 'Fill the memory with a counting pattern'
complete -c karvelin-avrboard -l image -r -F -d 'Load the memory from a raw image'
complete -c karvelin-avrboard -l firmware -r -F -d "The board's firmware, ELF or Intel HEX"
complete -c karvelin-avrboard -l reset-on-open -d 'Reset the processor whenever a program opens the device'
complete -c karvelin-avrboard -l boot-delay -x -d 'Hold the processor MS milliseconds after a reset'
complete -c karvelin-avrboard -l write-time -x -d "The memory's write cycle in milliseconds"
complete -c karvelin-avrboard -l bus-khz-max -x -d 'Rate the memory for a bus of at most N kHz'
complete -c karvelin-avrboard -l write-protect -d 'Protect the memory against writes'
complete -c karvelin-avrboard -l unplug-after -x -d 'Unplug the board after the Nth request'
complete -c karvelin-avrboard -l replug -x -d 'Plug the board in again MS milliseconds after an unplug'
complete -c karvelin-avrboard -l stall-after -x -d 'Stop reading after the Nth request'
complete -c karvelin-avrboard -l reset-after -x -d 'Reset the processor at the Nth request'
complete -c karvelin-avrboard -l link -r -F -d 'Make PATH a symbolic link to the device'
complete -c karvelin-avrboard -l log -r -F -d 'Log each request and answer to FILE'
complete -c karvelin-avrboard -l save -r -F -d 'Write the memory image to FILE on exit'
complete -c karvelin-avrboard -s h -l help -d 'Show the options'
complete -c karvelin-avrboard -l help-all -d "Show the options with Qt's own"
complete -c karvelin-avrboard -l version -d "Show the program's version"

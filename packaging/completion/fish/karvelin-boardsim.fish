# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for karvelin-boardsim: its options, the memory types as the
# program itself names them, and files.

# The program names its types when it refuses one; --fill 256 keeps it from
# starting a board should it ever take the empty name.
function __karvelin_boardsim_types
    set -l program (commandline -opc)[1]
    command -q $program; or set program karvelin-boardsim
    $program --type '' --fill 256 2>&1 >/dev/null | string replace -rf '.*; known: ' '' | string split ', '
end

complete -c karvelin-boardsim -f
complete -c karvelin-boardsim -l type -x -a '(__karvelin_boardsim_types)' -d 'The memory type in the socket'
complete -c karvelin-boardsim -l fill -x -d 'Fill the memory with byte V'
complete -c karvelin-boardsim -l pattern -d 'Fill the memory with a counting pattern'
complete -c karvelin-boardsim -l image -r -F -d 'Load the memory from a raw image'
complete -c karvelin-boardsim -l version -x -d "The answer to V; alone and last: the program's version"
complete -c karvelin-boardsim -l tag -x -d 'Name these extensions after the version answer'
complete -c karvelin-boardsim -l detect -x -d 'The answer to T'
complete -c karvelin-boardsim -l fault -x -d 'Inject a fault'
complete -c karvelin-boardsim -l replug -x -d 'Plug the board in again MS milliseconds after an unplug'
complete -c karvelin-boardsim -l latency -x -d 'Delay of every answer'
complete -c karvelin-boardsim -l bus-rating -x -d 'The fastest bus the part keeps up with, kHz'
complete -c karvelin-boardsim -l protect -x -a '0 1 2 3' -d "An SPI part's block protection bits"
complete -c karvelin-boardsim -l wp-low -d "An SPI part's WP pin held low"
complete -c karvelin-boardsim -l write-cycle -x -d "A family write's wait per SPI page or Microwire word"
complete -c karvelin-boardsim -l paced-line -d 'Answers at the pace of a serial line'
complete -c karvelin-boardsim -l no-page-wrap -d 'Page writes do not wrap inside the page'
complete -c karvelin-boardsim -l link -r -F -d 'Make PATH a symbolic link to the device'
complete -c karvelin-boardsim -l log -r -F -d 'Log each request to FILE'
complete -c karvelin-boardsim -l save -r -F -d 'Write the memory image to FILE on exit'
complete -c karvelin-boardsim -s h -l help -d 'Show the options'
complete -c karvelin-boardsim -l help-all -d "Show the options with Qt's own"

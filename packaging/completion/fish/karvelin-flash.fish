# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for karvelin-flash: its options, the USB serial devices
# there are, and files for --hex.

function __karvelin_flash_ports
    for device in /dev/ttyACM* /dev/ttyUSB*
        echo $device
    end
    set -l token (commandline -ct)
    string match -q -- '*/*' $token; and __fish_complete_path $token
end

complete -c karvelin-flash -f
complete -c karvelin-flash -a '(__karvelin_flash_ports)'
complete -c karvelin-flash -l baud -x -a '115200 57600' -d "The bootloader's speed"
complete -c karvelin-flash -l hex -r -F -d 'Flash this Intel HEX file instead'
complete -c karvelin-flash -s h -l help -d 'Show the usage'
complete -c karvelin-flash -l version -d "Show the program's version"

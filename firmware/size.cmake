# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the firmware's flash and RAM use and fails when it would reach into
# the bootloader: Optiboot takes the top 512 bytes of the 32 KiB, the older
# Arduino bootloader the top 2 KiB.
execute_process(COMMAND ${SIZE} -A ${ELF} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "avr-size failed on ${ELF}")
endif()

function(section_size name out)
    set(value 0)
    if(sections MATCHES "\n${name}[ \t]+([0-9]+)")
        set(value ${CMAKE_MATCH_1})
    endif()
    set(${out} ${value} PARENT_SCOPE)
endfunction()

section_size("\\.text" text)
section_size("\\.data" data)
section_size("\\.bss" bss)
section_size("\\.noinit" noinit)
math(EXPR flash "${text} + ${data}")
math(EXPR ram "${data} + ${bss} + ${noinit}")

set(optiboot_limit 32256)
set(old_bootloader_limit 30720)
message(STATUS "karvelin-firmware: flash ${flash} bytes (below the bootloader: at most "
    "${optiboot_limit}, ${old_bootloader_limit} for the older 2 KiB one), "
    "RAM ${ram} of 2048 bytes before the stack")
if(flash GREATER optiboot_limit)
    message(FATAL_ERROR "The firmware does not fit below the bootloader")
endif()
if(flash GREATER old_bootloader_limit)
    message(WARNING "The firmware reaches into the older 2 KiB bootloader's space")
endif()

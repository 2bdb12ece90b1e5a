; CTRLC.COM, a test helper: puts a Ctrl-C (key word 2E03h) into the BIOS
; keyboard buffer through INT 16h function 05h and ends, so that the program
; run next finds it waiting at its first console write.
bits 16
org 100h
        mov ah, 0x05
        mov cx, 0x2E03
        int 0x16
        mov ax, 0x4C00
        int 0x21

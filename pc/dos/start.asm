; Start-up of a DOS program built with g++ -m16.
;
; The program is one 64 KiB segment that begins with the PSP, like a .COM
; file, but it is loaded from an MZ .EXE (see dos.ld): CS = DS = ES = SS =
; the PSP's segment, the image from offset 100h, then .bss, then the stack
; at the top of the segment. DOS has already given the program exactly its
; 64 KiB (the header's minimum and maximum allocation), so the rest of
; conventional memory is free for INT 21h function 48h.
;
; Here: the segment registers, ESP's upper half cleared (g++ addresses the
; stack through ESP), the direction flag cleared, .bss zeroed (DOS leaves
; whatever lay in memory there), the constructors of .init_array run, then
; DosMain, which never returns.
bits 16
section .text.start

extern DosMain
extern __bss_start, __bss_end, __init_array_start, __init_array_end
global _start

_start:
        mov ax, cs
        mov ds, ax
        mov es, ax
        ; A 386 or later? (8086 code only, up to the answer.) Flags bits
        ; 12-15 are always set on an 8086 and always clear on a 286 in real
        ; mode; a 386 lets a program set bits 12-14.
        pushf                   ; the flags as DOS gave them, back after the test
        pushf
        pop ax
        and ax, 0x0FFF
        push ax
        popf
        pushf
        pop ax
        and ax, 0xF000
        cmp ax, 0xF000
        je .not386
        mov ax, 0x7000
        push ax
        popf
        pushf
        pop ax
        test ax, 0x7000
        jz .not386
        popf
        cli
        mov ax, cs
        mov ss, ax
        mov esp, 0xFFFC
        sti
        cld
        xor ebp, ebp
        mov di, __bss_start
        mov cx, __bss_end
        sub cx, di
        xor al, al
        rep stosb
        mov si, __init_array_start
.constructors:
        cmp si, __init_array_end
        jae .main
        push si
        o32 call [si]
        pop si
        add si, 4
        jmp .constructors
.main:
        call dword DosMain      ; a 32-bit near call: 66 E8 rel32, as g++ -m16 code expects
        mov ax, 0x4CFF          ; DosMain does not come back; if it did: status 255
        int 0x21
.not386:
        popf
        mov dx, needs386
        mov ah, 0x09
        int 0x21
        mov ax, 0x4CFF
        int 0x21

section .rodata
needs386: db "This program needs a 386 or later.", 13, 10, "$"

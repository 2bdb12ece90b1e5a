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
        cli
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

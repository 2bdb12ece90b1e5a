; Flat real mode ("unreal mode"): DS, ES, FS and GS get a segment limit of
; 4 GiB while the processor stays in real mode, so that the program's 32-bit
; near pointers reach graphics memory at A000h:0000 and blocks that DOS hands
; out above the program's own 64 KiB.
;
; The 386 keeps a segment's limit in a hidden descriptor cache. Loading a
; segment register in protected mode with a 4 GiB data descriptor and going
; back to real mode leaves that limit in place; real-mode loads of the same
; registers afterwards change only the base. Under a V86-mode memory manager
; (EMM386, QEMM) the program is not in real mode and cannot switch, so the
; caller is told and stops.
bits 16

section .text

global DosEnterFlatRealMode

; int DosEnterFlatRealMode(): 0 when done, 1 when the processor runs in
; virtual-8086 mode (the machine status word's PE bit is set).
DosEnterFlatRealMode:
        smsw    ax
        test    al, 1
        jz      .real
        mov     eax, 1
        o32 ret
.real:
        push    ebx
        ; The descriptor table's linear address: DS x 16 + its offset.
        xor     eax, eax
        mov     ax, ds
        shl     eax, 4
        add     eax, gdt
        mov     [gdt_pointer + 2], eax
        pushf
        cli
        push    ds
        push    es
        push    fs
        push    gs
        lgdt    [gdt_pointer]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     short .protected
.protected:
        mov     bx, 8                   ; the flat data descriptor
        mov     ds, bx
        mov     es, bx
        mov     fs, bx
        mov     gs, bx
        and     al, 0FEh
        mov     cr0, eax
        jmp     short .back
.back:
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popf
        pop     ebx
        xor     eax, eax
        o32 ret

section .data

align 8
gdt:
        dq      0                       ; the null descriptor
        ; data, read/write, base 0, limit FFFFFh pages (4 GiB), 16-bit (B = 0)
        dw      0FFFFh                  ; limit 0-15
        dw      0                       ; base 0-15
        db      0                       ; base 16-23
        db      92h                     ; present, ring 0, data, writable
        db      8Fh                     ; 4 KiB granularity, limit 16-19
        db      0                       ; base 24-31
gdt_end:

gdt_pointer:
        dw      gdt_end - gdt - 1
        dd      0

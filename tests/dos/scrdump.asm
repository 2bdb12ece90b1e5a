; SCRDUMP.COM: writes what a program left behind into the file named on its
; command line, for a test to read after DOSBox has ended:
;
;   4000 bytes  text memory at B800h:0000 (80 x 25 cells, character, attribute)
;   4 bytes     the interrupt 1Ch vector, offset then segment
;   1 byte      the video mode (INT 10h function 0Fh)
;   1 byte      the cursor column, 1 byte the cursor row (0040h:0050h)
;   1 byte      key words waiting in the BIOS keyboard buffer
;   2+2 bytes   the buffer's head and tail (0040h:001Ah, 001Ch), then the
;   32 bytes    of the buffer at 0040h:001Eh
;   768 bytes   the DAC, R G B for colours 0-255
bits 16
org 100h

        ; the name: the command tail without its leading blanks, ended by a zero
        mov     si, 81h
.blank:
        cmp     byte [si], ' '
        jne     .name
        inc     si
        jmp     .blank
.name:
        mov     dx, si
.scan:
        cmp     byte [si], 0Dh
        je      .end
        cmp     byte [si], ' '
        je      .end
        inc     si
        jmp     .scan
.end:
        mov     byte [si], 0
        cmp     si, dx
        je      fail
        mov     [name], dx

        mov     ax, 351Ch
        int     21h
        mov     [vector], bx
        mov     [vector + 2], es
        mov     ah, 0Fh
        int     10h
        mov     [mode], al
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     ax, [50h]
        mov     bx, [1Ch]
        sub     bx, [1Ah]
        jns     .keys
        add     bx, [82h]
        sub     bx, [80h]
.keys:
        shr     bx, 1
        mov     cx, [1Ah]
        mov     dx, [1Ch]
        push    cs
        pop     es
        mov     si, 1Eh
        mov     di, buffer
        push    cx
        mov     cx, 16
        rep     movsw
        pop     cx
        pop     ds
        mov     [cursor], ax
        mov     [keys], bl
        mov     [head], cx
        mov     [tail], dx

        mov     dx, 3C7h
        xor     al, al
        out     dx, al
        mov     dx, 3C9h
        mov     di, dac
        mov     cx, 768
.dac:
        in      al, dx
        mov     [di], al
        inc     di
        loop    .dac

        mov     ah, 3Ch                 ; create (DS:DX the name)
        mov     dx, [name]
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax
        push    ds
        mov     ax, 0B800h
        mov     ds, ax
        xor     dx, dx
        mov     cx, 4000
        mov     ah, 40h
        int     21h
        pop     ds
        jc      fail
        mov     dx, vector
        mov     cx, 8 + 4 + 32 + 768
        mov     ah, 40h
        int     21h
        jc      fail
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
fail:
        mov     ax, 4C01h
        int     21h

name:   dw      0
vector: dd      0
mode:   db      0
cursor: dw      0
keys:   db      0
head:   dw      0
tail:   dw      0
buffer: times 32 db 0
dac:    times 768 db 0

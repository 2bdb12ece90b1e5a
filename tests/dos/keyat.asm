; KEYAT.COM: a resident test helper that types keys at chosen timer ticks.
;
;   KEYAT KB TICK KEY [TICK KEY]...
;
; KB      kilobytes of conventional memory to keep resident besides the
;         helper itself (0: none); a large figure leaves DOS no room for the
;         program that runs next.
; TICK    decimal BIOS timer ticks after KEYAT was started (18.2 a second).
; KEY     hexadecimal BIOS key word (scan code high, character low), as
;         INT 16h returns it: 011B is Escape. 0 is the break key: a 0000h word,
;         bit 7 of 0040h:0071h and INT 1Bh, as the BIOS keyboard handler does
;         for Ctrl-Break.
;
; The helper hooks the hardware timer interrupt (08h) and passes every tick on
; to the handler before it first, so the BIOS tick count and interrupt 1Ch go
; on as usual, also while a program has taken interrupt 1Ch for itself. Up to
; eight keys; a key whose buffer slot is taken waits for the next tick.
bits 16
org 100h

start:
        jmp     install

old08:  dd      0
ticks:  dw      0
count:  dw      0
; Entries of 4 bytes: the tick, then the key word. A done entry gets tick FFFFh.
sched:  times 8 dd 0

int08:
        pushf
        call    far [cs:old08]
        push    ax
        push    bx
        push    cx
        push    si
        push    ds
        push    cs
        pop     ds
        inc     word [ticks]
        mov     cx, [count]
        mov     si, sched
.next:
        jcxz    .done
        mov     ax, [si]
        cmp     ax, 0FFFFh
        je      .skip
        cmp     ax, [ticks]
        ja      .skip
        mov     ax, [si + 2]
        call    put_key
        jc      .skip                   ; buffer full: try again next tick
        mov     word [si], 0FFFFh
        test    ax, ax
        jnz     .skip
        push    ds
        mov     bx, 40h
        mov     ds, bx
        or      byte [71h], 80h
        pop     ds
        int     1Bh
.skip:
        add     si, 4
        dec     cx
        jmp     .next
.done:
        pop     ds
        pop     si
        pop     cx
        pop     bx
        pop     ax
        iret

; AX: key word into the BIOS keyboard buffer. Carry set when it is full.
put_key:
        push    ds
        push    bx
        push    si
        mov     bx, 40h
        mov     ds, bx
        mov     bx, [1Ch]               ; tail
        mov     si, bx
        add     bx, 2
        cmp     bx, [82h]               ; buffer end
        jb      .in
        mov     bx, [80h]               ; buffer start
.in:
        cmp     bx, [1Ah]               ; head: one slot stays free
        je      .full
        mov     [si], ax
        mov     [1Ch], bx
        clc
        jmp     .out
.full:
        stc
.out:
        pop     si
        pop     bx
        pop     ds
        ret

resident_end:

; --- installation (not kept) ---------------------------------------------------

install:
        mov     si, 81h
        call    number_dec
        jc      usage
        mov     [keep_kb], ax
        mov     di, sched
.pair:
        call    skip_blanks
        cmp     byte [si], 0Dh
        je      .parsed
        cmp     word [count], 8
        jae     usage
        call    number_dec
        jc      usage
        mov     [di], ax
        call    number_hex
        jc      usage
        mov     [di + 2], ax
        add     di, 4
        inc     word [count]
        jmp     .pair
.parsed:
        mov     ax, 3508h
        int     21h
        mov     [old08], bx
        mov     [old08 + 2], es
        mov     dx, int08
        mov     ax, 2508h
        int     21h
        ; paragraphs to keep: the helper, then KB x 64
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, [keep_kb]
        mov     cl, 6
        shl     ax, cl
        add     dx, ax
        mov     ax, 3100h
        int     21h

usage:
        mov     dx, usage_text
        mov     ah, 9
        int     21h
        mov     ax, 4C02h
        int     21h

skip_blanks:
        cmp     byte [si], ' '
        je      .one
        cmp     byte [si], 9
        je      .one
        ret
.one:
        inc     si
        jmp     skip_blanks

; A number at SI into AX, decimal (number_dec) or hexadecimal (number_hex);
; carry when there is none.
number_dec:
        mov     bp, 10
        jmp     number
number_hex:
        mov     bp, 16
number:
        call    skip_blanks
        xor     ax, ax
        xor     cx, cx
.digit:
        mov     bl, [si]
        or      bl, 20h                 ; lower case; digits stay as they are
        sub     bl, '0'
        cmp     bl, 9
        jbe     .value
        sub     bl, 'a' - '0'
        cmp     bl, 5
        ja      .end
        add     bl, 10
.value:
        xor     bh, bh
        cmp     bx, bp
        jae     .end
        mul     bp
        add     ax, bx
        inc     si
        inc     cx
        jmp     .digit
.end:
        cmp     cx, 1
        ret                             ; carry when no digit (cx = 0 < 1)

keep_kb:    dw  0
usage_text: db  'usage: KEYAT KB TICK KEY [TICK KEY]...', 13, 10, '$'

; Interrupt handlers of the DOS layer that must not touch the program's
; state beyond one flag: they run in whatever context DOS or the BIOS is in,
; so they reach their flag through CS (the program's segment).
bits 16
section .text

global BreakHandler, CriticalErrorHandler
global BreakFlag, CriticalErrorCode

; INT 1Bh (the BIOS's Ctrl-Break) and INT 23h (DOS's Ctrl-C): the break is
; noted; the console acts on it at its next screen write or key read.
BreakHandler:
        mov byte [cs:BreakFlag], 1
        iret

; INT 24h, a DOS critical error (write-protected disk, drive not ready ...):
; the error code (DI's low byte, 0-12) is kept and DOS is told to fail the
; call, which then returns with the carry set; the file layer turns the kept
; code into run-time error 150-162.
CriticalErrorHandler:
        push ax
        mov ax, di
        mov ah, 1
        mov [cs:CriticalErrorCode], ax
        pop ax
        mov al, 3
        iret

section .data
BreakFlag:          db 0
                    db 0
CriticalErrorCode:  dw 0            ; high byte 1: a code is kept

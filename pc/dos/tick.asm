; The timer-tick interrupt (1Ch) as a real interrupt handler, and the far call
; that passes a tick on to the handler that was installed before ours.
;
; The BIOS timer interrupt (08h) calls interrupt 1Ch with interrupts off and
; with whatever segments and stack the interrupted code had: DOS, the BIOS or
; a program of its own. The stub saves every register, loads the program's
; segment into DS and ES, moves to a stack of its own and calls the C++ tick
; body with the 32-bit near call that g++ -m16 code expects; then it puts
; everything back and returns from the interrupt. It never enables
; interrupts and never signals the end of the interrupt: the BIOS does that
; after interrupt 1Ch returns.
bits 16

section .text

global DosTickStub
global DosTickSetSegment
global DosCallFar
extern DosTickBody

; The program's segment, kept in the code so that the stub can find it before
; DS is its own.
tick_segment:   dw 0

DosTickStub:
        pushad
        push    ds
        push    es
        push    fs
        push    gs
        mov     ax, [cs:tick_segment]
        mov     ds, ax
        mov     es, ax
        mov     [saved_ss], ss
        mov     [saved_esp], esp
        mov     ss, ax                  ; the next instruction runs before any interrupt
        mov     esp, tick_stack_top
        cld
        call    dword DosTickBody
        mov     ss, [saved_ss]
        mov     esp, [saved_esp]
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popad
        iret

; void DosTickSetSegment(): notes DS as the program's segment for the stub.
DosTickSetSegment:
        mov     [cs:tick_segment], ds
        o32 ret

; void DosCallFar(const uint16_t far_vector[2]): enters the handler at
; far_vector (offset, segment) as an interrupt enters it, with the flags, the
; code segment and the return offset on the stack.
DosCallFar:
        push    ebp
        mov     ebp, esp
        push    ebx
        mov     ebx, [ebp + 8]
        pushf
        call    far [ebx]
        pop     ebx
        pop     ebp
        o32 ret

section .bss

saved_esp:      resd 1
saved_ss:       resw 1
                resw 1
tick_stack:     resb 2048
tick_stack_top:

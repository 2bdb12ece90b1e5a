; The memory functions the compiler and the programs call, and copies
; between segments. Called from g++ -m16 code: arguments are 32-bit stack
; slots behind a 32-bit return address, the result is in EAX, EBX ESI EDI
; EBP are kept, and the return is a 32-bit one (o32 ret). Pointers are
; offsets from the program's segment (DS = ES = SS). memcpy, memmove and
; memset use the 32-bit forms of the string instructions (ESI, EDI, ECX): in
; flat real mode (bbsintro) their pointers and counts reach past 64 KiB, to
; graphics memory and DOS blocks; elsewhere the upper halves are 0 and they
; work as the 16-bit forms do. The direction flag is clear.
bits 16
section .text

global memcpy, memmove, memset, memcmp, memchr, strlen
global FarCopy, FarFill

%define ARG(n) [esp + 4 + 4 * (n) + 8]   ; after pushing ESI and EDI

; void* memcpy(void* to, const void* from, size_t n)
memcpy:
        push esi
        push edi
        mov edi, ARG(0)
        mov esi, ARG(1)
        mov ecx, ARG(2)
        mov eax, edi
        mov edx, ecx
        shr ecx, 2
        a32 rep movsd
        mov ecx, edx
        and ecx, 3
        a32 rep movsb
        pop edi
        pop esi
        o32 ret

; void* memmove(void* to, const void* from, size_t n)
memmove:
        push esi
        push edi
        mov edi, ARG(0)
        mov esi, ARG(1)
        mov ecx, ARG(2)
        mov eax, edi
        cmp edi, esi
        jbe .forward
        add esi, ecx        ; the areas overlap with the target above: copy from the end
        dec esi
        add edi, ecx
        dec edi
        std
        a32 rep movsb
        cld
        jmp .done
.forward:
        a32 rep movsb
.done:
        pop edi
        pop esi
        o32 ret

; void* memset(void* to, int value, size_t n)
memset:
        push esi
        push edi
        mov edi, ARG(0)
        mov eax, ARG(1)
        mov ecx, ARG(2)
        push edi
        mov ah, al
        mov dx, ax
        shl eax, 16
        mov ax, dx
        mov edx, ecx
        shr ecx, 2
        a32 rep stosd
        mov ecx, edx
        and ecx, 3
        a32 rep stosb
        pop eax
        pop edi
        pop esi
        o32 ret

; int memcmp(const void* a, const void* b, size_t n)
memcmp:
        push esi
        push edi
        mov esi, ARG(0)
        mov edi, ARG(1)
        mov ecx, ARG(2)
        xor eax, eax
        jcxz .done
        repe cmpsb
        je .done
        movzx eax, byte [si - 1]
        movzx edx, byte [di - 1]
        sub eax, edx
.done:
        pop edi
        pop esi
        o32 ret

; const void* memchr(const void* p, int value, size_t n)
memchr:
        push esi
        push edi
        mov edi, ARG(0)
        mov eax, ARG(1)
        mov ecx, ARG(2)
        jcxz .none
        repne scasb
        jne .none
        lea eax, [di - 1]
        movzx eax, ax
        jmp .done
.none:
        xor eax, eax
.done:
        pop edi
        pop esi
        o32 ret

; size_t strlen(const char* s)
strlen:
        push esi
        push edi
        mov edi, ARG(0)
        mov edx, edi
        xor al, al
        mov cx, 0xFFFF
        repne scasb
        movzx eax, di
        sub eax, edx
        dec eax
        pop edi
        pop esi
        o32 ret

; void FarCopy(uint16_t to_segment, uint32_t to_offset,
;              uint16_t from_segment, uint32_t from_offset, uint32_t n)
; Any two segments; n below 64 KiB. ES and DS are given back as they were.
FarCopy:
        push esi
        push edi
        push ds
        push es
        mov ax, [esp + 4 + 12]
        mov es, ax
        mov edi, [esp + 8 + 12]
        mov esi, [esp + 16 + 12]
        mov ecx, [esp + 20 + 12]
        mov ax, [esp + 12 + 12]
        mov ds, ax
        mov edx, ecx
        shr cx, 2
        rep movsd
        mov cx, dx
        and cx, 3
        rep movsb
        pop es
        pop ds
        pop edi
        pop esi
        o32 ret

; void FarFill(uint16_t segment, uint32_t offset, uint8_t value, uint32_t n)
FarFill:
        push esi
        push edi
        push es
        mov ax, [esp + 4 + 10]
        mov es, ax
        mov edi, [esp + 8 + 10]
        mov eax, [esp + 12 + 10]
        mov ecx, [esp + 16 + 10]
        rep stosb
        pop es
        pop edi
        pop esi
        o32 ret

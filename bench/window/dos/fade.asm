; A palette fade for DOSBox: a screen of text in all colours, then all 256 DAC entries faded
; out and in again in 64 steps, one step a retrace, until a key is pressed.
        org 100h
start:  mov ax, 0003h
        int 10h
        mov ax, 0B800h
        mov es, ax
        xor di, di
        mov cx, 2000
        xor bx, bx
.fill:  mov al, bl
        mov ah, bl
        stosw
        inc bx
        loop .fill
        mov dx, 03C7h           ; keep the palette to fade from
        xor al, al
        out dx, al
        mov dx, 03C9h
        mov di, base
        mov cx, 768
.read:  in al, dx
        mov [di], al
        inc di
        loop .read
        mov bl, 63              ; level
        mov bh, -1              ; direction
step:   mov dx, 03DAh
.out:   in al, dx
        test al, 08h
        jnz .out
.in:    in al, dx
        test al, 08h
        jz .in
        mov dx, 03C8h
        xor al, al
        out dx, al
        inc dx
        mov si, base
        mov cx, 768
.entry: lodsb
        mul bl
        push bx
        mov bl, 63
        div bl
        pop bx
        out dx, al
        loop .entry
        add bl, bh
        jz .turn
        cmp bl, 63
        jne .key
.turn:  neg bh
.key:   mov ah, 01h
        int 16h
        jz step
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        ret
base:   times 768 db 0

; The intro's bouncing prompt for DOSBox: a 33-character line on row 5 moves one column a
; retrace between columns 1 and 51 and changes colour each time, until a key is pressed.
        org 100h
start:  mov ax, 0003h
        int 10h
        mov ah, 01h             ; no cursor
        mov cx, 2000h
        int 10h
        mov ax, 0B800h
        mov es, ax
        mov si, 1               ; column
        mov bp, 1               ; direction
        mov bh, 1               ; colour
frame:  mov dx, 03DAh
.out:   in al, dx               ; wait for the retrace to start
        test al, 08h
        jnz .out
.in:    in al, dx
        test al, 08h
        jz .in
        mov di, 5 * 160
        add di, si
        add di, si
        push si
        mov si, text
        mov cx, 33
        mov ah, bh
.cell:  lodsb
        stosw
        loop .cell
        pop si
        inc bh
        and bh, 0Fh
        jnz .move
        inc bh
.move:  add si, bp
        cmp si, 1
        jle .turn
        cmp si, 51
        jl .key
.turn:  neg bp
.key:   mov ah, 01h
        int 16h
        jz frame
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        ret
text:   db '  Jump on [ENTER] to Continue... '
